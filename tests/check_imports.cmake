# Fails when a shipped program imports a library that Windows might take
# from the program's own folder (the download folder) instead of the system
# folder. Every other library is loaded at run time: by its full system path,
# or, for the common controls, by name (for the manifest's version 6).
#   cmake -DFILE=program.exe -DOBJDUMP=objdump -P check_imports.cmake
if(NOT DEFINED FILE OR NOT DEFINED OBJDUMP)
  message(FATAL_ERROR "usage: cmake -DFILE=<exe> -DOBJDUMP=<objdump> -P check_imports.cmake")
endif()
# The system's known libraries, always taken from the system folder. The
# common controls are loaded at run time too: imported, they would load
# what they need by name before the program could limit the search.
set(allowed kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll msvcrt.dll)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(NOT names)
  message(FATAL_ERROR "no import table found in ${FILE}")
endif()
set(bad "")
foreach(line ${names})
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(FIND allowed "${dll}" at)
  if(at EQUAL -1)
    list(APPEND bad "${dll}")
  endif()
endforeach()
get_filename_component(name "${FILE}" NAME)
if(bad)
  message(FATAL_ERROR "${name} imports ${bad}: load it with LoadSystemLibrary instead")
endif()
message(STATUS "${name} imports only system libraries")
