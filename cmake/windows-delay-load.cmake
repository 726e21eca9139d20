# Delay-loaded imports for the Windows program: the system DLLs it links that are not among the
# KnownDLLs, which the loader would otherwise look up at start-up by name, in the program's own
# folder first: a download folder, where anyone may put a DLL of that name, which would then
# run with the elevated installer's rights. Linked this way, each is loaded at its first call,
# from the system folder only (platform/library_search.h), and the import table names only
# KnownDLLs (scripts/check-windows-program.sh checks it).
#
# kivelo_delay_load(TARGET DLL...) makes a delay-load import library of each DLL (bare name:
# "crypt32") from the toolchain's import library, with all its functions, and links it whole
# into TARGET ahead of everything else: the libraries' references (the static libcurl's among
# them) then find these definitions, and the toolchain's import libraries are never used for
# them.
function(kivelo_delay_load target)
  if(NOT CMAKE_DLLTOOL OR NOT CMAKE_NM)
    message(FATAL_ERROR "the delay-load libraries need the toolchain's dlltool and nm")
  endif()
  set(dir ${PROJECT_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${dir})
  set(options -Wl,--whole-archive)
  foreach(dll ${ARGN})
    find_library(KIVELO_IMPORT_LIBRARY_${dll} NAMES lib${dll}.a REQUIRED)
    set(import_library ${KIVELO_IMPORT_LIBRARY_${dll}})
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_library}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot list ${import_library}")
    endif()
    # An import library's functions are its text symbols: "_Name@16" on i686 (stdcall, one
    # leading underscore), "Name" on x86_64.
    string(REGEX MATCHALL "[0-9a-f]+ T [^\n]+" functions "${symbols}")
    set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
    foreach(function ${functions})
      string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${function}")
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        string(REGEX REPLACE "^_" "" name "${name}")
      endif()
      # Interface and library ids that some import libraries (oleacc's) list as text are data,
      # defined by libuuid: a thunk of that name would clash with it, and is no function.
      if(name MATCHES "^(IID|LIBID|CLSID|DIID)_")
        continue()
      endif()
      string(APPEND def "${name}\n")
    endforeach()
    file(WRITE ${dir}/${dll}.def "${def}")
    # --kill-at: the DLL exports the undecorated names.
    execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${dir}/${dll}.def
                            --dllname ${dll}.dll --output-delaylib ${dir}/lib${dll}-delay.a
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot make the delay-load library of ${dll}")
    endif()
    list(APPEND options ${dir}/lib${dll}-delay.a)
  endforeach()
  list(APPEND options -Wl,--no-whole-archive)
  target_link_options(${target} PRIVATE ${options})
endfunction()
