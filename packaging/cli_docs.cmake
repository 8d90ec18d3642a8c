# Writes kelvora-cli's manual page source and its bash completion from the
# program's own account of its command lines (kelvora-cli --describe, then
# kelvora-cli COMMAND --describe man|bash), so neither can fall behind the
# parser. Run by the build with -P and:
#   CLI       the built kelvora-cli
#   MAN_IN    the page's scdoc source with @COMMANDS@ in place of the list
#   MAN_OUT   the scdoc page to write
#   BASH_IN   the completion script with @NAMES@ and @ARMS@
#   BASH_OUT  the completion script to write

function(describe out)
  execute_process(COMMAND ${CLI} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kelvora-cli ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

describe(names --describe)
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
set(commands "")
set(arms "")
foreach(name IN LISTS names)
  describe(man ${name} --describe man)
  describe(bash ${name} --describe bash)
  string(APPEND commands "${man}")
  string(APPEND arms "${bash}")
endforeach()
list(JOIN names " " spaced)

file(READ ${MAN_IN} page)
string(REPLACE "@COMMANDS@" "${commands}" page "${page}")
file(WRITE ${MAN_OUT} "${page}")

file(READ ${BASH_IN} script)
string(REPLACE "@NAMES@" "${spaced}" script "${script}")
string(REPLACE "@ARMS@" "${arms}" script "${script}")
file(WRITE ${BASH_OUT} "${script}")
