# Run by CPack on the staged files before it builds the package: takes the
# compiler's identification out of the programs, as Debian's own packaging
# tools do (CPack's stripping keeps it).
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program ${programs})
  execute_process(
    COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
