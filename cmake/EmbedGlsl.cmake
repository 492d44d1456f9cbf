# Turns one GLSL file into a C++ header holding it as a string constant, so a program
# carries its shaders inside its binary. Run as a script:
#   cmake -DINPUT=fxaa.glsl -DOUTPUT=fxaa_glsl.h -DNAME=kFxaaGlsl -P EmbedGlsl.cmake
file(READ "${INPUT}" source)
# The raw string's own delimiter must not occur in the shader.
string(FIND "${source}" ")glsl\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains )glsl\", which would end the embedded string")
endif()
get_filename_component(file_name "${INPUT}" NAME)
set(header "// Made by cmake/EmbedGlsl.cmake from ${file_name}; edit that file instead.\n")
string(APPEND header "#pragma once\n\ninline constexpr char ${NAME}[] = R\"glsl(${source})glsl\";\n")
file(WRITE "${OUTPUT}" "${header}")
