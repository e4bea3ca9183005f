# Checks that the letter's code (run/ and content/), compiled with the command the build uses for
# it, cannot include an outside library's header: its sources compile, and a file including any
# of the headers below does not. Only syntax is checked; nothing is written.
# Usage: cmake -DCOMMANDS=<build>/compile_commands.json -DSOURCES=<a.cpp>,<b.cpp>
#              -DPROBE=<outside_header_probe.cpp> -P letter_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(headers cairo.h pango/pangocairo.h gdk-pixbuf/gdk-pixbuf.h glib.h hb.h hb-subset.h libdeflate.h
            fontconfig/fontconfig.h sqlite3.h libpq-fe.h cups/cups.h gtkmm.h X11/Xlib.h)

file(READ "${COMMANDS}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
string(REPLACE "," ";" sources "${SOURCES}")
foreach(source IN LISTS sources)
  set(command)
  foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    if(file STREQUAL source)
      string(JSON command GET "${json}" ${i} command)
      string(JSON directory GET "${json}" ${i} directory)
      break()
    endif()
  endforeach()
  if(NOT command)
    message(FATAL_ERROR "${source} is not among the build's compile commands")
  endif()

  # The command without its source, object and dependency file: only the flags.
  separate_arguments(words UNIX_COMMAND "${command}")
  set(flags)
  set(skip_next OFF)
  foreach(word IN LISTS words)
    if(skip_next)
      set(skip_next OFF)
    elseif(word MATCHES "^-(o|c|MT|MF|MQ)$")
      set(skip_next ON)
    elseif(NOT word MATCHES "^-(MD|MMD)$")
      list(APPEND flags "${word}")
    endif()
  endforeach()

  execute_process(COMMAND ${flags} -fsyntax-only "${source}" WORKING_DIRECTORY "${directory}"
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} does not compile with its own flags:\n${errors}")
  endif()
  foreach(header IN LISTS headers)
    execute_process(COMMAND ${flags} -fsyntax-only "-DKORU2_PROBE_HEADER=<${header}>" "${PROBE}"
                    WORKING_DIRECTORY "${directory}" RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(result EQUAL 0)
      message(FATAL_ERROR "with the flags of ${source}, <${header}> can be included")
    endif()
    string(FIND "${errors}" "${header}" named)
    if(named EQUAL -1)
      message(FATAL_ERROR "with the flags of ${source}, <${header}> fails for another reason:\n${errors}")
    endif()
  endforeach()
  list(LENGTH headers n)
  message(STATUS "${source}: none of the ${n} outside headers can be included")
endforeach()
