# The clipboard countdown meets a real X server and another program (xclip) under xvfb-run;
# without either tool the check is left out. Auto-typing sends keys to another window there.
if(label STREQUAL "ui")
  find_program(ZELK_XVFB_RUN xvfb-run)
  if(ZELK_XVFB_RUN)
    add_test(NAME AutoTypeOnX
             COMMAND ${ZELK_XVFB_RUN} -a $<TARGET_FILE:${exe}> --gtest_filter=AutoTypeOnX.*)
    set_tests_properties(AutoTypeOnX PROPERTIES LABELS ui TIMEOUT 120
                         ENVIRONMENT "LANG=C.UTF-8;QT_QPA_PLATFORM=xcb")
  endif()
  find_program(ZELK_XCLIP xclip)
  if(ZELK_XVFB_RUN AND ZELK_XCLIP)
    add_test(NAME ClipboardCountdownOnX
             COMMAND ${ZELK_XVFB_RUN} -a $<TARGET_FILE:${exe}> --gtest_filter=ClipboardCountdownOnX.*)
    set_tests_properties(ClipboardCountdownOnX PROPERTIES LABELS ui TIMEOUT 120
                         ENVIRONMENT "LANG=C.UTF-8;QT_QPA_PLATFORM=xcb")
  endif()
endif()
