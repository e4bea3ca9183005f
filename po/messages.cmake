# The messages of the code and the catalogues of po/.
#   cmake -DSOURCE_DIR=<repo> -DXGETTEXT=xgettext -DPOT=<file> [-DVERSION=X.Y.Z] -P messages.cmake
#       writes the template of every message marked in src/ (platform/voice/voice.h's marks)
#   ... -DMSGMERGE=msgmerge -DUPDATE=ON      and merges it into each po/LANG.po of LINGUAS
#   ... -DMSGMERGE=msgmerge -DMSGFMT=msgfmt -DCHECK=ON   (POT unset; all in a temporary folder)
#       fails when a catalogue lacks a message of the code (untranslated), holds one the code
#       changed since (fuzzy) or one the code no longer has (obsolete), when msgfmt --check
#       refuses it, or when a message is written to the user without a mark
cmake_minimum_required(VERSION 3.25)

set(work "")
if(CHECK)
  execute_process(COMMAND mktemp -d -t koru2-messages-XXXXXX OUTPUT_VARIABLE work
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make a temporary folder")
  endif()
  set(POT ${work}/koru2.pot)
endif()

set(faults)
macro(finish)
  if(work)
    file(REMOVE_RECURSE ${work})
  endif()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "the messages and their catalogues:\n  ${text}")
  endif()
endmacro()

# The marks of platform/voice/voice.h, as xgettext's keywords; a comment "TRANSLATORS: ..."
# just before a message goes with it into the catalogues.
set(options --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ --keyword=_f --keyword=_n:1,2
    --add-comments=TRANSLATORS: --package-name=koru2 --sort-by-file)
if(VERSION)
  list(APPEND options --package-version=${VERSION})
endif()

# The template, with the sources named relative to the repository.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
list(SORT sources)
get_filename_component(pot_dir ${POT} DIRECTORY)
file(MAKE_DIRECTORY ${pot_dir})
execute_process(COMMAND ${XGETTEXT} ${options} -o ${POT} ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  list(APPEND faults "xgettext failed: ${errors}")
  finish()
endif()

file(STRINGS ${SOURCE_DIR}/po/LINGUAS languages REGEX "^[^#]")

if(UPDATE)
  foreach(lang IN LISTS languages)
    execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --sort-by-file
                            ${SOURCE_DIR}/po/${lang}.po ${POT} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      list(APPEND faults "msgmerge failed on po/${lang}.po")
    endif()
  endforeach()
  finish()
  return()
endif()

if(NOT CHECK)
  finish()
  return()
endif()

# Each catalogue as the code would make it now: complete, nothing fuzzy, nothing left over.
foreach(lang IN LISTS languages)
  set(po ${work}/${lang}.po)
  file(COPY_FILE ${SOURCE_DIR}/po/${lang}.po ${po})
  execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none ${po} ${POT}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(APPEND faults "po/${lang}.po: msgmerge failed: ${errors}")
    continue()
  endif()
  execute_process(COMMAND ${MSGFMT} --check --statistics -o ${work}/${lang}.mo ${po}
                  RESULT_VARIABLE status ERROR_VARIABLE statistics)
  string(STRIP "${statistics}" statistics)
  if(NOT status EQUAL 0)
    list(APPEND faults "po/${lang}.po: msgfmt --check refuses it: ${statistics}")
  elseif(statistics MATCHES "fuzzy|untranslated")
    list(APPEND faults "po/${lang}.po is behind the code (${statistics}); build koru2_po_update and translate")
  endif()
  file(STRINGS ${po} obsolete REGEX "^#~ msgid ")
  if(obsolete)
    list(LENGTH obsolete n)
    list(APPEND faults "po/${lang}.po holds ${n} message(s) the code no longer has; build koru2_po_update")
  endif()
  # Who reads the catalogue: the .po is written for UTF-8 and plural forms as Spanish has them.
  file(STRINGS ${SOURCE_DIR}/po/${lang}.po charset REGEX "charset=UTF-8")
  if(NOT charset)
    list(APPEND faults "po/${lang}.po is not declared UTF-8")
  endif()
endforeach()

# Messages written to the user without a mark: a string literal that opens with a word, handed
# straight to one of the calls that speak to the user. The letter's rooms (run/, content/) and
# its design (layout/) are left out: the texts they show are the letter's own. A literal that is no message (a file name,
# a command's word) carries the comment "// not a message" on its line.
set(speaking_rooms cli letters apphost gui platform host)
set(word "\"[A-Za-z][^\"]*[a-z][^\"]*\"")
set(ws "[ \t\r\n]*")
set(calls
  "(error_line|usage_error|warning_line|say_line|notice)\\(${ws}(fmt::format\\(${ws})?${word}"
  "(std::cerr|std::cout|err_|out_|err|out)${ws}<<${ws}${word}"
  "(error|message|reason|why)${ws}=${ws}(fmt::format\\(${ws})?${word}"
  "message_box\\(${ws}(fmt::format\\(${ws})?${word}"
  "(add_option|add_flag|add_option_function|add_flag_function)\\([^;()]*,${ws}${word}"
  "add_subcommand\\(${ws}\"[a-z]+\"${ws},${ws}${word}"
  "(->description|->group|set_title|set_label|set_text|set_tooltip_text|set_placeholder_text|set_markup|add_button)\\(${ws}${word}"
  "Gtk::(Button|Label|CheckButton|Frame|Window|Expander)(>\\()?${ws}\\(?${ws}${word}"
  "CLI::App${ws}[a-z_]*${ws}\\{${ws}${word}")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^src/([a-z]+)/")
    continue()
  endif()
  if(NOT CMAKE_MATCH_1 IN_LIST speaking_rooms)
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${source} code)
  # Comments out of the way (a line comment may quote a message), the marked lines kept out.
  string(REGEX REPLACE "[^\n]*// not a message[^\n]*" "" code "${code}")
  string(REGEX REPLACE "//[^\n\"]*\n" "\n" code "${code}")
  foreach(call IN LISTS calls)
    string(REGEX MATCHALL "${call}" found "${code}")
    foreach(hit IN LISTS found)
      string(REGEX REPLACE "[ \t\r\n]+" " " hit "${hit}")
      list(APPEND faults "${source}: a message without _(): ${hit}")
    endforeach()
  endforeach()
endforeach()

finish()
message(STATUS "every message of the code is in the catalogues of po/, complete")
