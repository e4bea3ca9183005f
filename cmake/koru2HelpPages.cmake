# Writes the man page koru2.1 and the bash completion of koru2 from the program's own help:
# `koru2 --help` names the commands, `koru2 COMMAND --help` each command's options.
#   cmake -DKORU2=path/to/koru2 -DMAN=koru2.1 -DCOMPLETION=koru2 -DVERSION=X.Y.Z -P koru2HelpPages.cmake

function(help_of out)
  # The pages are English, whatever the language of whoever builds them.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C ${KORU2} ${ARGN} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "koru2 ${ARGN} --help failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Roff text: backslashes, hyphens and a leading dot or quote escaped.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of a help text as a list (semicolons kept as text).
function(help_lines out text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Man page entries (.TP) for the lines "  OPTION   description" of a help text's section, and
# the option names of that section in `names_out`.
function(help_entries out names_out text section)
  help_lines(lines "${text}")
  set(entries "")
  set(names "")
  set(inside FALSE)
  set(pending "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z][A-Za-z ]*):$")
      set(inside FALSE)
      if(CMAKE_MATCH_1 STREQUAL section)
        set(inside TRUE)
      endif()
      continue()
    endif()
    if(NOT inside)
      continue()
    endif()
    # "  USAGE   description", or a long "  USAGE" with its description on the next line.
    set(usage "")
    if(line MATCHES "^  ([^ ].*[^ ]|[^ ])   +([^ ].*)$")
      set(usage "${CMAKE_MATCH_1}")
      set(description "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^  ([^ ].*)$")
      set(pending "${CMAKE_MATCH_1}")
      continue()
    elseif(pending AND line MATCHES "^     +([^ ].*)$")
      set(usage "${pending}")
      set(description "${CMAKE_MATCH_1}")
    endif()
    set(pending "")
    if(usage)
      roff(usage_roff "${usage}")
      roff(description_roff "${description}")
      string(APPEND entries ".TP\n.B ${usage_roff}\n${description_roff}\n")
      string(REGEX MATCHALL "(^|,)--?[A-Za-z0-9][-A-Za-z0-9]*" found "${usage}")
      foreach(name IN LISTS found)
        string(REGEX REPLACE "^," "" name "${name}")
        list(APPEND names "${name}")
      endforeach()
      if(section STREQUAL "Subcommands")
        string(REGEX REPLACE " .*" "" name "${usage}")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
  set(${names_out} "${names}" PARENT_SCOPE)
endfunction()

# The first line of a help text (the command's description).
function(first_line out text)
  string(REGEX REPLACE "\n.*" "" line "${text}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

help_of(main_help)
help_entries(main_options main_option_names "${main_help}" "Options")
help_entries(main_commands commands "${main_help}" "Subcommands")
if(NOT commands)
  message(FATAL_ERROR "koru2 --help names no commands")
endif()
first_line(summary "${main_help}")
string(REGEX REPLACE "^koru2 - " "" summary "${summary}")
roff(summary "${summary}")

set(man ".\\\" The koru2 man page, written from `koru2 --help` when koru2 is built.\n")
string(APPEND man ".TH KORU2 1 \"\" \"koru2 ${VERSION}\" \"User Commands\"\n")
string(APPEND man ".SH NAME\nkoru2 \\- ${summary}\n")
string(APPEND man ".SH SYNOPSIS\n.B koru2\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fICOMMAND OPTIONS\\fR]\n")
string(APPEND man [=[
.SH DESCRIPTION
.B koru2
prints the vacation letters of a payroll selection: for every employee with a qualifying
vacation record one letter with the company, the accrual period and leave dates, the day
counts, the salary and the settlement concepts of the payroll period with their totals. It
reads the payroll data from an SQLite file or a PostgreSQL server, writes every page as a
Windows metafile, and prints the pages to PDF, PostScript or a printer, or exports them with
an index file.
.B koru2 run \-\-gui
shows the run in windows through
.BR koru2\-gui .
]=])
string(APPEND man ".SH OPTIONS\n${main_options}")
string(APPEND man ".SH COMMANDS\n${main_commands}")
set(completion_cases "")
foreach(command IN LISTS commands)
  help_of(command_help ${command})
  first_line(description "${command_help}")
  roff(description "${description}")
  help_entries(options option_names "${command_help}" "Options")
  help_entries(positionals positional_names "${command_help}" "Positionals")
  string(REGEX MATCH "Usage: [^\n]*" usage "${command_help}")
  string(REGEX REPLACE "^Usage: [^ ]*koru2 " "koru2 " usage "${usage}")
  roff(usage "${usage}")
  string(APPEND man ".SS koru2 ${command}\n${description}\n.PP\n.B ${usage}\n")
  if(positionals)
    string(APPEND man ".PP\nArguments:\n${positionals}")
  endif()
  string(APPEND man ".PP\nOptions:\n${options}")
  list(JOIN option_names " " words)
  string(APPEND completion_cases "    ${command}) words=\"${words}\" ;;\n")
endforeach()
string(APPEND man [=[
.SH CONFIGURATION FILE
.B koru2 run
reads its options from a TOML file: the one named by
.BR \-\-config ,
else
.B koru2.toml
in the current folder, else
.BR $XDG_CONFIG_HOME/koru2/koru2.toml .
Each key is an option's long name without the dashes
.RB ( db\ =\ "demo.db" ,
.BR criterion\ =\ ["Area"] );
the command line overrides the file.
.B koru2 run \-\-print\-config
shows the options in effect and where each came from.
.SH EXIT STATUS
0 the letters were completed and delivered; 1 any other failure; 2 a usage error; 3 cancelled
(no device, or no employee qualified); 4 the user ended the application at a stop dialog;
128 + N when ended by signal N.
.SH FILES
.TP
.I share/koru2/
the demo's logos, beside the program's bin/ folder
.SH SEE ALSO
The README of koru2.
]=])
file(WRITE ${MAN} "${man}")

list(JOIN commands " " command_words)
list(JOIN main_option_names " " main_words)
file(WRITE ${COMPLETION} "# bash completion of koru2, written from `koru2 --help` when koru2 is built.
_koru2() {
  local cur command words i
  cur=\${COMP_WORDS[COMP_CWORD]}
  command=
  for ((i = 1; i < COMP_CWORD; ++i)); do
    case \${COMP_WORDS[i]} in
      -*) ;;
      *) command=\${COMP_WORDS[i]}; break ;;
    esac
  done
  if [ -z \"\$command\" ]; then
    if [[ \$cur == -* ]]; then words=\"${main_words}\"; else words=\"${command_words}\"; fi
    COMPREPLY=(\$(compgen -W \"\$words\" -- \"\$cur\"))
    return
  fi
  case \$command in
${completion_cases}    *) words= ;;
  esac
  if [[ \$cur == -* ]]; then
    COMPREPLY=(\$(compgen -W \"\$words\" -- \"\$cur\"))
  else
    COMPREPLY=(\$(compgen -f -- \"\$cur\"))
  fi
}
complete -o filenames -F _koru2 koru2
")
