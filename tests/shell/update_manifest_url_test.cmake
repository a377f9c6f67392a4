# The build's check of the update manifest address, for a table of addresses.
#   cmake -DCHECK=cmake/update_manifest_url.cmake -P update_manifest_url_test.cmake
set(accepted
  "https://update.tarvex.app/version.json"
  "https://127.0.0.1:8443/version.json")
set(refused
  "http://update.tarvex.app/version.json"
  "HTTPS://update.tarvex.app/version.json"
  "https://update.tarvex.app/other.json"
  "https://update.tarvex.app/version.json?build=7"
  "https://update.tarvex.app/files/version.json"
  "https:///version.json"
  "ftp://update.tarvex.app/version.json"
  "")
set(failures 0)
foreach(kind accepted refused)
  foreach(url IN LISTS ${kind})
    execute_process(COMMAND ${CMAKE_COMMAND} "-DURL=${url}" -P ${CHECK}
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      set(outcome accepted)
    else()
      set(outcome refused)
    endif()
    message(STATUS "\"${url}\": ${outcome}")
    if(NOT outcome STREQUAL kind)
      message(SEND_ERROR "\"${url}\" was ${outcome}, expected ${kind}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} addresses judged wrongly")
endif()
