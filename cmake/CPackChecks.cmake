# Read by cpack before it packs: the Debian package's dependencies are worked out by
# dpkg-shlibdeps, which needs `file`; without either, CPackDeb fails late with "Problem compressing
# the directory", so their absence is named first.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(missing "")
  find_program(JITTERSCENE_FILE_TOOL file)
  if(NOT JITTERSCENE_FILE_TOOL)
    list(APPEND missing "file (Debian: file)")
  endif()
  find_program(JITTERSCENE_SHLIBDEPS dpkg-shlibdeps)
  if(NOT JITTERSCENE_SHLIBDEPS)
    list(APPEND missing "dpkg-shlibdeps (Debian: dpkg-dev)")
  endif()
  if(missing)
    list(JOIN missing " and " named)
    message(FATAL_ERROR "the Debian package needs ${named}: install them (sudo apt install dpkg-dev file), then run cpack again")
  endif()
endif()
