// The frame against the floor at several LP_NUM_THREADS counts, each count (and each first use)
// measured by this program re-run as a child process, whose JSON the parent reads.
#include "bench/experiments/thread_costs.h"

#include <GL/gl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/harness/renderer.h"
#include "bench/harness/run.h"
#include "bench/results/results.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/techniques.h"

// POSIX leaves it to the program to declare this. childEnvironment copies it entry by entry, and
// the parent's own environment is not changed.
extern char** environ;

namespace {

// The contenders of a round of first use, each the part of a child process.
enum class Part { Accumulation, Framebuffer, Floor };

// The names go on a child's command line after --part, and measurePart compares against them, so
// the two must change together. A name it does not know would be measured there as the framebuffer
// path, its last case.
const char* partName(Part c)
{
    return c == Part::Accumulation  ? "first-accumulation"
           : c == Part::Framebuffer ? "first-framebuffer"
                                    : "first-floor";
}

// An empty string stands for an unset variable here, as it does in childEnvironment.
std::string countName(const std::string& threads)
{
    return threads.empty() ? "LP_NUM_THREADS unset" : "LP_NUM_THREADS=" + threads;
}

// This environment with LP_NUM_THREADS as `threads` gives it (unset where empty), or left as it
// is where `keep`.
std::vector<std::string> childEnvironment(const std::string& threads, bool keep)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The 15 characters compared include the equals sign, so a variable whose name merely
        // begins with LP_NUM_THREADS is kept.
        if (keep || std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0) {
            env.emplace_back(*e);
        }
    }
    // Added after any inherited entry has been dropped, so the child does not get the variable
    // twice. With an empty count nothing is added, which leaves it unset.
    if (!keep && !threads.empty()) {
        env.push_back("LP_NUM_THREADS=" + threads);
    }
    return env;
}

// What a child of the benchmark printed; its status as waitpid gives it.
struct ChildRun {
    int status = 0;
    std::string out, err;
};

// Pointers to `words` and a null after them, as execve takes an argument or environment list.
std::vector<char*> execList(std::vector<std::string>& words)
{
    // The list owns nothing: its pointers lead into the strings of the caller's vector, which must
    // stay alive and unchanged until execve has used them. That is why the words are taken by
    // reference and not as a temporary.
    std::vector<char*> list;
    for (std::string& w : words) {
        list.push_back(w.data());
    }
    list.push_back(nullptr);
    return list;
}

// This program's own path, by which a child runs it, so that the child's command name is the
// program's.
std::string ownProgram()
{
    char self[4096];
    // readlink writes no terminating null, so the string below is built from the length it
    // returns.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        throw BenchError(std::string("cannot find the benchmark's own program: ") +
                         std::strerror(errno));
    }
    return std::string(self, static_cast<size_t>(length));
}

// Reads the child's standard output and error, as they come, until it has closed both.
void readStreams(int out, int err, ChildRun& run)
{
    // Both pipes are watched together. Reading one to its end first could hang: a child that fills
    // the other pipe blocks in its write and so never closes the first.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A descriptor set to -1 is passed over by poll, so a finished stream drops out while
            // its slot stays. Testing for any event, not just POLLIN, also catches the hang-up
            // that comes with no data left, and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                // Appended by length, so a read that ends in the middle of a line, or holds a null
                // byte, is kept as it came.
                into[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of stream and a real read error both finish the stream. An interrupted read
                // leaves it open, and the next poll reports it again.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Runs this program with `args` in `env`, collecting both its streams. The child dies with
// this process, so a run that ends for any reason leaves none behind.
ChildRun runChild(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> words = args;
    // Becomes the child's argv[0], so the options start at argv[1] as on a command line.
    words.insert(words.begin(), "jitterscene-bench");
    const std::vector<char*> argv = execList(words);
    // A copy, because execList needs strings it can point into without const. Both it and the
    // words must outlive the fork, as argv and envp lead into them.
    std::vector<std::string> envCopy = env;
    const std::vector<char*> envp = execList(envCopy);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        throw BenchError(std::string("cannot start a child of the benchmark: ") +
                         std::strerror(errno));
    }
    // Found before the fork, so that a failure is thrown in the parent and not in a half-started
    // child.
    const std::string self = ownProgram();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw BenchError(std::string("cannot start a child of the benchmark: ") +
                         std::strerror(errno));
    }
    if (pid == 0) {
        // The death signal covers a parent that dies after this call. One that died between the
        // fork and here would go unnoticed, so the parent's id, taken before the fork, is compared
        // with the present one, which changes when the child is orphaned.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        // Once the pipes stand in for the standard streams, the original descriptors are closed,
        // so that the streams end when the child closes its standard output and error or exits.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        execve(self.c_str(), argv.data(), envp.data());
        // Reached when execve fails, as it does not return otherwise. _exit skips the exit
        // handlers and the stream buffers copied from the parent, which would otherwise be run and
        // written twice. childJson reports the 127 as a failed status.
        _exit(127);
    }
    // The parent must let go of its write ends before reading: while it held them the pipes would
    // not reach their end, and readStreams would wait for ever.
    close(out[1]);
    close(err[1]);
    ChildRun run;
    readStreams(out[0], err[0], run);
    // Waits after the streams have been drained, so the child cannot be stuck writing to a full
    // pipe. A wait cut short by a signal is tried again.
    while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

// The last line the child said of itself, without the program's name.
std::string lastLine(const std::string& err)
{
    // Each line has the prefix taken off, and the last one with anything left wins. So
    // "jitterscene-bench: timing" followed by "jitterscene-bench: no memory" and a blank line
    // gives "no memory".
    const std::string prefix = "jitterscene-bench: ";
    std::string last;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // Text after the final newline still counts as a line, ending where the string does.
        if (end == std::string::npos) {
            end = err.size();
        }
        std::string line = err.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) {
            line = line.substr(prefix.size());
        }
        if (!line.empty()) {
            last = line;
        }
        start = end + 1;
    }
    return last.empty() ? "it said nothing" : last;
}

// The child's JSON, or a BenchError saying what became of it.
nlohmann::json childJson(const std::vector<std::string>& args, const std::string& threads,
                         bool keep)
{
    // args[1] is the part's name, so callers must put "--part" and its value first in the list.
    const std::string at =
        (keep ? std::string("as set") : countName(threads)) + " (" + args[1] + ")";
    const ChildRun run = runChild(args, childEnvironment(threads, keep));
    // Asked before the exit status, which has a meaning only for a child that exited by itself.
    if (WIFSIGNALED(run.status)) {
        throw BenchError("the measurement at " + at + " in a child process was ended by signal " +
                         std::to_string(WTERMSIG(run.status)) + " (" +
                         strsignal(WTERMSIG(run.status)) + ")");
    }
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        throw BenchError("the measurement at " + at + " in a child process failed with status " +
                         std::to_string(WEXITSTATUS(run.status)) + ": " + lastLine(run.err));
    }
    // The false turns parse exceptions off, so malformed output comes back as a discarded value
    // and ends in the same BenchError as JSON that is not an object.
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw BenchError("the measurement at " + at + " in a child process printed no JSON");
    }
    return json;
}

std::vector<double> numbers(const nlohmann::json& json)
{
    std::vector<double> values;
    for (const nlohmann::json& v : json) {
        values.push_back(v.get<double>());
    }
    return values;
}

// Divides round by round, so that load which slowed both in one round largely cancels out. Frames
// of 12 and 10 ms over floors of 10 and 5 ms give 1.2 and 2.0. Both timings must come from the
// same rounds in the same order, with a frame for each floor. A path that did not run gives no
// ratios.
std::optional<Timing> ratiosOf(const std::optional<Timing>& frame, const Timing& floor)
{
    if (!frame) {
        return std::nullopt;
    }
    std::vector<double> ratios;
    for (size_t r = 0; r < floor.inOrder.size(); ++r) {
        ratios.push_back(frame->inOrder[r] / floor.inOrder[r]);
    }
    return summarize(ratios);
}

// Reads what msOf wrote: null means that the path did not run, and a list of times is summarized
// afresh on this side.
std::optional<Timing> timingOf(const nlohmann::json& json)
{
    if (json.is_null()) {
        return std::nullopt;
    }
    return summarize(numbers(json));
}

nlohmann::json msOf(const std::optional<Timing>& t)
{
    // Writes the times in round order, which the parent needs to pair each frame with its floor. A
    // missing path becomes null and not an empty list, so that timingOf can tell it apart.
    return t ? nlohmann::json(t->inOrder) : nlohmann::json(nullptr);
}

// The same order from every standard library, and every run.
void shuffle(std::vector<Part>& order, std::mt19937& random)
{
    // Swaps each place from the last down with one at or before it, chosen at random. The standard
    // fixes the numbers mt19937 yields but not how std::shuffle uses them, hence the plain
    // remainder. With three contenders at most, its bias is negligible.
    for (size_t i = order.size(); i > 1; --i) {
        const size_t j = random() % i;
        std::swap(order[i - 1], order[j]);
    }
}

// Setup and first frame together are set against the floor's first frame of the same round: 30 ms
// and 20 ms over 10 ms make 5. The three lists need one entry a round, which holds because
// addFirstUse runs each contender once in each round, whatever the order.
FirstUse firstUseOf(const std::vector<double>& setup, const std::vector<double>& frame,
                    const std::vector<double>& floor)
{
    std::vector<double> over;
    for (size_t r = 0; r < floor.size(); ++r) {
        over.push_back((setup[r] + frame[r]) / floor[r]);
    }
    return {summarize(setup), summarize(frame), summarize(over)};
}

}  // namespace

// Times the available paths and the floor in shared rounds, then hands the results out by
// position: the paths in the order of averagings, the floor last. A path that cannot run here
// keeps its figures empty.
FrameCosts measureFrameCosts(const RunInfo& run, int rounds, WindowSize size)
{
    const double aspect = static_cast<double>(size.width) / size.height;
    std::vector<FrameAveraging> averagings;
    if (run.accumulation) {
        averagings.push_back(FrameAveraging::Accumulation);
    }
    if (run.noFramebufferAveraging.empty()) {
        averagings.push_back(FrameAveraging::Framebuffer);
    }
    // As the sweep times them: the same preparation before each frame (which sizes that path's
    // buffers with an untimed frame), the same warm-up, and the floor in the same rounds.
    std::vector<Contender> frames;
    // The contenders follow the order of averagings, on which the reading of times[i] below
    // relies.
    for (const FrameAveraging averaging : averagings) {
        frames.push_back({[averaging] { prepareProgramFrame(averaging); }, renderFrame});
    }
    // Must stay last, as its result is taken with times.back(). It averages nothing, so it has no
    // preparation.
    frames.push_back({nullptr, [aspect] { drawFloor(programScene(), aspect); }});
    FrameCosts costs;
    const std::vector<Timing> times =
        timeInterleaved(rounds, kWarmUpRounds, frames, nullptr, nullptr, &costs.rounds);
    costs.floor = times.back();
    for (size_t i = 0; i < averagings.size(); ++i) {
        if (averagings[i] == FrameAveraging::Accumulation) {
            costs.accumulationFrame = times[i];
            costs.accumulationOverFloor = ratiosOf(times[i], costs.floor);
        } else {
            costs.framebufferFrame = times[i];
            costs.framebufferOverFloor = ratiosOf(times[i], costs.floor);
        }
    }
    // The preparations above switch the averaging for each path, so the run's own choice is put
    // back for whatever draws next, such as the frame measureCost compares with the ground truth.
    useFrameAveraging(run.frameAveraging);
    checkGl();
    return costs;
}

namespace {

// `into` with `more` after it.
void append(std::vector<double>& into, const std::vector<double>& more)
{
    into.insert(into.end(), more.begin(), more.end());
}

// One count's frames against the floor at each of `sizes`, all measured in each of
// kThreadProcesses children, their rounds pooled.
std::vector<ThreadSizeCosts> framesAtCount(const std::vector<WindowSize>& sizes, int rounds,
                                           const std::string& threads, bool keep,
                                           const std::string& name)
{
    // All sizes go to each child in one command. measurePart answers them in the order given, so
    // index s means the same size on both sides.
    std::vector<std::string> args{"--part", "rounds", "--frames", std::to_string(rounds)};
    for (const WindowSize size : sizes) {
        args.push_back("--size");
        args.push_back(sizeName(size));
    }
    std::vector<ThreadSizeCosts> costs(sizes.size());
    std::vector<std::vector<double>> floors(sizes.size()), accumulations(sizes.size()),
        framebuffers(sizes.size());
    for (int process = 0; process < kThreadProcesses; ++process) {
        progress(name + ": the frames against the floor, in child process " +
                 std::to_string(process + 1) + " of " + std::to_string(kThreadProcesses));
        const nlohmann::json measured = childJson(args, threads, keep);
        for (size_t s = 0; s < sizes.size(); ++s) {
            const nlohmann::json& at = measured.at("sizes").at(s);
            ThreadSizeCosts& size = costs[s];
            // Summarized for each process apart from the pooling, so that its median ratio can be
            // kept: one figure a process shows how far separate processes differ, which the pooled
            // rounds would hide.
            const Timing floor = summarize(numbers(at.at("floor")));
            const std::optional<Timing> accumulation = timingOf(at.at("accumulation"));
            const std::optional<Timing> framebuffer = timingOf(at.at("framebuffer"));
            append(floors[s], floor.inOrder);
            if (accumulation) {
                append(accumulations[s], accumulation->inOrder);
                size.accumulationByProcess.push_back(ratiosOf(accumulation, floor)->median);
            }
            if (framebuffer) {
                append(framebuffers[s], framebuffer->inOrder);
                size.framebufferByProcess.push_back(ratiosOf(framebuffer, floor)->median);
            }
            const std::vector<RoundLoad> loads = roundLoadsOf(at.at("round_load"));
            size.frames.rounds.insert(size.frames.rounds.end(), loads.begin(), loads.end());
        }
    }
    for (size_t s = 0; s < sizes.size(); ++s) {
        ThreadSizeCosts& size = costs[s];
        size.size = sizes[s];
        // Floors and frames were pooled in the same order, so equal positions still belong to the
        // same round of the same process. With 5 rounds a process, entry 7 counted from 0 is round
        // 2 of process 1 in both lists, and the ratios below pair up rightly.
        size.frames.floor = summarize(floors[s]);
        // An empty pool means that the path ran in none of the children. Its timing stays unset,
        // and ratiosOf passes that on.
        if (!accumulations[s].empty()) {
            size.frames.accumulationFrame = summarize(accumulations[s]);
        }
        if (!framebuffers[s].empty()) {
            size.frames.framebufferFrame = summarize(framebuffers[s]);
        }
        size.frames.accumulationOverFloor =
            ratiosOf(size.frames.accumulationFrame, size.frames.floor);
        size.frames.framebufferOverFloor =
            ratiosOf(size.frames.framebufferFrame, size.frames.floor);
    }
    return costs;
}

// One count's first use at each size of `costs`: each contender in a fresh process, in rounds
// shuffled the same every run.
void addFirstUse(std::vector<ThreadSizeCosts>& costs, const std::vector<Part>& contenders,
                 int firstUseRounds, const std::string& threads, bool keep, const std::string& name)
{
    // A fixed seed, and a new generator for each thread count: every count goes through the same
    // sequence of orders, while the order can still vary from round to round.
    std::mt19937 random(27);
    // With no rounds asked for, no child is started and the first-use figures stay as they were,
    // so no empty list is summarized.
    for (size_t s = 0; s < costs.size() && firstUseRounds > 0; ++s) {
        ThreadSizeCosts& size = costs[s];
        std::vector<double> setup[2], frame[2], floor;
        for (int round = 0; round < firstUseRounds; ++round) {
            progress(name + ": " + sizeName(size.size) + ": first use, round " +
                     std::to_string(round + 1) + " of " + std::to_string(firstUseRounds) +
                     ", each in a process of its own");
            // Shuffled from a fresh copy each round, so that no contender keeps the place after
            // another, where it might gain or lose by it.
            std::vector<Part> order = contenders;
            shuffle(order, random);
            for (const Part c : order) {
                const nlohmann::json first = childJson(
                    {"--part", partName(c), "--size", sizeName(size.size)}, threads, keep);
                if (c == Part::Floor) {
                    // The floor's child also reports a setup time, but that is a constant 0 and is
                    // left out.
                    floor.push_back(first.at("first_frame_ms").get<double>());
                } else {
                    // Slot 0 holds the accumulation path and slot 1 the framebuffer path, as read
                    // back below the rounds.
                    const int p = c == Part::Accumulation ? 0 : 1;
                    setup[p].push_back(first.at("setup_ms").get<double>());
                    frame[p].push_back(first.at("first_frame_ms").get<double>());
                }
            }
        }
        size.floorFirstMs = summarize(floor);
        // Empty when the path was not among the contenders, in which case its first use stays
        // unset.
        if (!setup[0].empty()) {
            size.accumulationFirst = firstUseOf(setup[0], frame[0], floor);
        }
        if (!setup[1].empty()) {
            size.framebufferFirst = firstUseOf(setup[1], frame[1], floor);
        }
    }
}

}  // namespace

ThreadCosts measureThreadCosts(const RunInfo& run, const std::vector<WindowSize>& sizes, int rounds,
                               int firstUseRounds)
{
    ThreadCosts costs;
    // Where the rasterizer does not read LP_NUM_THREADS, varying it would measure the same thing
    // again, so there is a single pass with the environment untouched.
    costs.counted = readsThreadCount(rasterizerOf(run.renderer));
    costs.rounds = rounds;
    costs.processes = kThreadProcesses;
    costs.firstUseRounds = firstUseRounds;
    // The empty string means the variable is unset when counts are compared. In the single-pass
    // case it is a mere placeholder, since keep makes childEnvironment ignore it.
    const std::vector<std::string> counts =
        costs.counted ? std::vector<std::string>{"1", "4", ""} : std::vector<std::string>{""};
    std::vector<Part> contenders;
    if (run.accumulation) {
        contenders.push_back(Part::Accumulation);
    }
    if (run.noFramebufferAveraging.empty()) {
        contenders.push_back(Part::Framebuffer);
    }
    // Added whatever the paths, because both first-use ratios are divided by its time.
    contenders.push_back(Part::Floor);

    for (const std::string& threads : counts) {
        const bool keep = !costs.counted;
        const std::string name =
            keep ? std::string("the environment's thread count") : countName(threads);
        ThreadCount count;
        // With the environment kept, the empty placeholder says nothing of the threads, so the
        // run's own record of them is stored.
        count.threads = keep ? run.threads : threads;
        count.sizes = framesAtCount(sizes, rounds, threads, keep, name);
        // Has to follow framesAtCount, which creates the entries this fills in and sets the size
        // each one is run at.
        addFirstUse(count.sizes, contenders, firstUseRounds, threads, keep, name);
        costs.counts.push_back(count);
    }
    return costs;
}

// The child's side of childJson: does one part and returns the object the parent reads. The keys
// used here must match those in framesAtCount for "rounds" and in addFirstUse for the first-use
// parts.
nlohmann::json measurePart(const Options& options)
{
    if (options.part == "rounds") {
        const RunInfo run = startRun(options);
        nlohmann::json out = {{"sizes", nlohmann::json::array()}};
        for (const WindowSize size : options.sizes) {
            // Each size is set before its frames are timed, as measureFrameCosts takes the size
            // for its aspect and does not resize the window.
            resizeTo(size);
            progress(sizeName(size) + ": the frames against the floor");
            const FrameCosts costs = measureFrameCosts(run, options.frames, size);
            out["sizes"].push_back({{"floor", costs.floor.inOrder},
                                    {"accumulation", msOf(costs.accumulationFrame)},
                                    {"framebuffer", msOf(costs.framebufferFrame)},
                                    {"round_load", roundLoadsJson(costs.rounds)}});
        }
        return out;
    }
    // First use: nothing of either path made before, in a process of its own.
    const WindowSize size = options.sizes.at(0);
    resizeTo(size);
    const double aspect = static_cast<double>(size.width) / size.height;
    progress(sizeName(size) + ": " + options.part);
    nlohmann::json out;
    if (options.part == "first-floor") {
        // Nothing is set up for the floor, and the 0 gives every first-use part the same two keys.
        out["setup_ms"] = 0.0;
        out["first_frame_ms"] = timeOnce([aspect] { drawFloor(programScene(), aspect); });
    } else {
        const FrameAveraging averaging = options.part == "first-accumulation"
                                             ? FrameAveraging::Accumulation
                                             : FrameAveraging::Framebuffer;
        // Tested before the setup is timed, so a window without the buffer ends the child with a
        // reason, which the parent quotes from its error output.
        if (averaging == FrameAveraging::Accumulation && !hasAccumulationBuffer()) {
            throw BenchError("this window has no accumulation buffer");
        }
        std::string missing;
        // The call returns why the path cannot be used, or an empty string. The reason is looked
        // at outside the timed call, and a setup that failed throws before its time can be
        // reported.
        out["setup_ms"] = timeOnce([&] { missing = useFrameAveraging(averaging); });
        if (!missing.empty()) {
            throw BenchError(missing);
        }
        // Timed once and without a warm-up, since after one frame the next would no longer be a
        // first use. That is also why each round needs a new process.
        out["first_frame_ms"] = timeOnce(renderFrame);
    }
    checkGl();
    return out;
}
