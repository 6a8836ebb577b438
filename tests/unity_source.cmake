# Writes one compilation unit that holds several test files (cmake -P, called by the build):
#   -DOUT=<file to write> -DSOURCES=<test file;test file;...>
#
# Each test file keeps its own names: its text is included inside a namespace of its own, so that
# two files' helpers of the same name (in their unnamed namespaces) do not meet. The headers all
# the files include come first, at the outermost scope, so that a file's own #include lines inside
# its namespace find them already read. A file's "namespace vx" inside its namespace reaches the
# program's own through a using-directive, and the macros a file defines end with it.
cmake_minimum_required(VERSION 3.20)
set(includes "")
foreach(src IN LISTS SOURCES)
  get_filename_component(dir "${src}" DIRECTORY)
  file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(EXISTS "${dir}/${CMAKE_MATCH_1}")
        set(line "#include \"${dir}/${CMAKE_MATCH_1}\"")
      endif()
    endif()
    string(STRIP "${line}" line)
    list(APPEND includes "${line}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES includes)
list(JOIN includes "\n" text)
string(APPEND text "\n\nnamespace vx {}\n")
set(n 0)
foreach(src IN LISTS SOURCES)
  file(STRINGS "${src}" defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*")
  string(APPEND text "\nnamespace vxunit_${n} {\nnamespace vx {\nusing namespace ::vx;\n}\n#include \"${src}\"\n}\n")
  foreach(def IN LISTS defines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" macro "${def}")
    string(APPEND text "#undef ${macro}\n")
  endforeach()
  math(EXPR n "${n} + 1")
endforeach()
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
