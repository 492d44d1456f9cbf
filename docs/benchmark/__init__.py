"""The parts of docs/write-benchmark: figures and names, the rankings, and the report's sections."""
