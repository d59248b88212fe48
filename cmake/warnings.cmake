# Warnings for targets whose sources are ours; the ci preset turns them into errors.
function(tolvarin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TOLVARIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
