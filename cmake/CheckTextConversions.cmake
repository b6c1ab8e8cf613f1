# cmake -DSOURCE_DIR=<repository> -P CheckTextConversions.cmake
# Fails when a file of src/ outside glo, or of sim/, converts between a code page and UTF-8 or
# wide text on its own (Qt's local 8-bit conversions, the XML library's transcoding, the C
# library's multibyte functions, iconv, C++ code conversion facets): the program's code page
# meets UTF-8 only through glo::ToUtf8 and glo::FromUtf8, so that every road converts alike.

set(pattern "(fromLocal8Bit|toLocal8Bit|XMLString::transcode|mbstowcs|wcstombs|mbrtowc|wcrtomb|mbtowc|wctomb|mbrlen|mblen|iconv|codecvt|QTextCodec|QStringConverter|QStringDecoder|QStringEncoder)")
file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/sim/*.h ${SOURCE_DIR}/sim/*.cpp)
set(faults "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  if(name MATCHES "^src/glo/")
    continue()
  endif()
  file(STRINGS ${file} lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REPLACE ";" "" line "${line}")
    list(APPEND faults "${name}: ${line}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "conversions between a code page and UTF-8 outside glo:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "text conversions: ${count} files, none outside glo")
