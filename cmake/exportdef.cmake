# Writes a module-definition file that exports, from the object files given,
# every defined function whose name starts with PREFIX: on Windows the
# counterpart of a version script's "global: PREFIX*; local: *;".
#   cmake -DNM=... -DPREFIX=mx -DLIBRARY=libmx.dll -DOUT=libmx.def
#         -DOBJECTS="a.obj;b.obj" -P exportdef.cmake
set(names "")
foreach(obj IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -g --defined-only ${obj}
                  OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${obj}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ T ${PREFIX}[A-Za-z0-9_]*" found "${syms}")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^.* T " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "no ${PREFIX}* function in ${OBJECTS}")
endif()
list(JOIN names "\n  " body)
set(text "LIBRARY ${LIBRARY}\nEXPORTS\n  ${body}\n")
# Rewritten only when it changes, so an unchanged list relinks nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
