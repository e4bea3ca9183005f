# Writes the man page koru2.1 from the program's own help (`koru2 --help` names the commands,
# `koru2 COMMAND --help` each command's options) and the bash completion of koru2 that
# `koru2 completion` writes.
#   cmake -DKORU2=path/to/koru2 -DMAN=koru2.1 -DCOMPLETION=koru2 -DVERSION=X.Y.Z -DDATADIR=/usr/share
#         -P koru2HelpPages.cmake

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
  string(REPLACE "%LB%" "[" text "${text}")
  string(REPLACE "%RB%" "]" text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of a help text as a list (semicolons kept as text).
function(help_lines out text)
  # Brackets stand in for themselves (a list would group the lines between them).
  string(REPLACE "[" "%LB%" text "${text}")
  string(REPLACE "]" "%RB%" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Man page entries (.TP) for the lines "  OPTION   description" of a help text's section, and
# the option names of that section in `names_out`. The help wraps a description onto the lines
# below it, indented to its column; a long OPTION has its description on the next lines.
function(help_entries out names_out text section)
  help_lines(lines "${text}")
  set(entries "")
  set(names "")
  set(inside FALSE)
  set(usage "")
  set(description "")
  macro(flush_entry)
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
    set(usage "")
    set(description "")
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z][A-Za-z ]*):$")
      flush_entry()
      set(inside FALSE)
      if(CMAKE_MATCH_1 STREQUAL section)
        set(inside TRUE)
      endif()
      continue()
    endif()
    if(NOT inside)
      continue()
    endif()
    # (flush_entry() matches too: what a line matched is kept before it runs.)
    if(line MATCHES "^  ([^ ].*[^ ]|[^ ])   +([^ ].*)$")
      # "  USAGE   description"
      set(next_usage "${CMAKE_MATCH_1}")
      set(next_description "${CMAKE_MATCH_2}")
      flush_entry()
      set(usage "${next_usage}")
      set(description "${next_description}")
    elseif(line MATCHES "^  ([^ ].*)$")
      # a long "  USAGE", its description below
      set(next_usage "${CMAKE_MATCH_1}")
      flush_entry()
      set(usage "${next_usage}")
    elseif(usage AND line MATCHES "^     +([^ ].*)$")
      if(description)
        string(APPEND description " ")
      endif()
      string(APPEND description "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  flush_entry()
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
.SH ENVIRONMENT
.TP
.B TMPDIR
the folder under which a run keeps its page files (a folder of its own, removed when the run
ends), and the print file of
.BR \-\-output\ \- ;
.B /tmp
when unset.
.TP
.B XDG_CONFIG_HOME
.B koru2 run
reads
.B $XDG_CONFIG_HOME/koru2/koru2.toml
when the current folder has no
.BR koru2.toml ;
.B ~/.config
when unset.
.TP
.B XDG_STATE_HOME
not read: koru2 keeps no state of its own between runs; the trace file and the statement log
go where
.B \-\-trace
and
.B \-\-sql\-log
name them (the current folder by default).
.TP
.BR PGPASSWORD ", " PGPASSFILE
the password of a
.B postgresql://
database, or the file holding it, as libpq reads them; give the password so rather than in
the URI.
.TP
.BR LANG ", " LANGUAGE ", " LC_ALL ", " LC_MESSAGES
the language of the program's messages (English, or Spanish with
.BR LANG=es_CO.UTF\-8 ,
for instance). The letters, and every file the program writes, are the same in any language.
.SH FILES
.TP
.I %DATADIR%/koru2/
the demo's logos; an installation moved elsewhere finds them in
.I share/koru2/
beside its
.I bin/
folder
.SH EXAMPLES
A demo database and its letters, in an empty folder:
.PP
.nf
.RS
koru2 demo \-\-db demo.db
koru2 run
.RE
.fi
.PP
The letters straight to the printer through a pipe, printing nothing but errors:
.PP
.nf
.RS
koru2 run \-\-output \- \-\-quiet | lp
.RE
.fi
.PP
The pages exported as page pictures with their index, and the preview closed:
.PP
.nf
.RS
koru2 run \-\-destination MetaFile \-\-output paginas/carta \-\-preview close
.RE
.fi
.PP
One PDF a letter, named after each employee, with the index
.I cartas/indice.csv
(code, surnames, names, file, pages, SHA\-256):
.PP
.nf
.RS
koru2 run \-\-split 'cartas/{codigo}\-{apellidos}.pdf'
.RE
.fi
.PP
A payroll file copied into a PostgreSQL server (the password from
.B PGPASSFILE
or
.BR PGPASSWORD ,
not the URI), and back into a new file:
.PP
.nf
.RS
koru2 copy \-\-from nomina.db \-\-to postgresql://nomina@servidor/nomina
koru2 copy \-\-from postgresql://nomina@servidor/nomina \-\-to copia.db
.RE
.fi
.PP
A setting changed:
.PP
.nf
.RS
koru2 settings \-\-db demo.db KORU2:CIUDAD "Bogot\['a],"
.RE
.fi
.SH SEE ALSO
The README of koru2.
]=])
string(REPLACE "%DATADIR%" "${DATADIR}" man "${man}")
file(WRITE ${MAN} "${man}")

# The completion, as the program writes it from its own commands and options.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C ${KORU2} completion
                OUTPUT_FILE ${COMPLETION} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "koru2 completion failed (${status})")
endif()
