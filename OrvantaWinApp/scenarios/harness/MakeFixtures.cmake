# Makes the files that scenario runs take as arguments, with the project's
# own writers:
#   cmake -DOUT=DIR -DMAKE_SAMPLE_FCS=… -DMAKE_SAMPLE_WORKSPACE=… -DEMF_FIXTURE=… -DPDF_FIXTURE=…
#         -P MakeFixtures.cmake
# DIR/sample-ws: the synthetic sample workspace beside its two samples, and
# report.orv, the same workspace with its page named "Report" (a name that a
# scenario's command line can carry as one word).
# DIR/emfplus-gradient.emf: a dual EMF+ metafile with one gradient shape.
# DIR/jpeg-image.pdf, DIR/diagonal-arrow.pdf: a page with one JPEG picture and
# a page with one filled diagonal arrow, written by pdf-fixture.
foreach(_v OUT MAKE_SAMPLE_FCS MAKE_SAMPLE_WORKSPACE EMF_FIXTURE PDF_FIXTURE)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "MakeFixtures.cmake needs -D${_v}=…")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/sample-ws)
execute_process(COMMAND ${MAKE_SAMPLE_FCS} ${OUT}/sample-ws RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "make-sample-fcs failed: ${_rc}")
endif()
execute_process(COMMAND ${MAKE_SAMPLE_WORKSPACE} ${OUT}/sample-ws/sample.orv RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "make-sample-workspace failed: ${_rc}")
endif()
# DIR/sample-ws/three-layouts.orv: the same workspace with two more pages
# ("Second", "Third"), the first one shown, so that tab drags have somewhere
# to go; written by layout-script (-DLAYOUT_SCRIPT=…).
if(NOT DEFINED LAYOUT_SCRIPT)
  message(FATAL_ERROR "MakeFixtures.cmake needs -DLAYOUT_SCRIPT=…")
endif()
file(WRITE ${OUT}/three-layouts.script "addLayout Second\naddLayout Third\nselectLayout 0\n")
execute_process(COMMAND ${LAYOUT_SCRIPT} ${OUT}/sample-ws/sample.orv ${OUT}/three-layouts.script
                        ${OUT}/sample-ws/three-layouts.orv
                RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${OUT}/sample-ws/three-layouts.orv)
  message(FATAL_ERROR "layout-script failed to write three-layouts.orv: ${_rc}")
endif()
# DIR/sample-ws/many-layouts.orv: the same workspace with five pages of
# longer names, more tabs than one row of a narrow layout window holds but
# not of a wide one.
file(WRITE ${OUT}/many-layouts.script
     "addLayout CD4_CD8_overview\naddLayout Viability_gating\naddLayout Time_course\n"
     "addLayout Summary_figure\nselectLayout 0\n")
execute_process(COMMAND ${LAYOUT_SCRIPT} ${OUT}/sample-ws/sample.orv ${OUT}/many-layouts.script
                        ${OUT}/sample-ws/many-layouts.orv
                RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${OUT}/sample-ws/many-layouts.orv)
  message(FATAL_ERROR "layout-script failed to write many-layouts.orv: ${_rc}")
endif()
foreach(_f sample.orv sample1.fcs sample2.fcs)
  if(NOT EXISTS ${OUT}/sample-ws/${_f})
    message(FATAL_ERROR "fixture ${_f} was not written")
  endif()
endforeach()
file(READ ${OUT}/sample-ws/sample.orv _ws)
string(REPLACE "\"name\":\"Layout 1\"" "\"name\":\"Report\"" _report "${_ws}")
if(_report STREQUAL _ws)
  message(FATAL_ERROR "sample.orv has no page named \"Layout 1\" to rename")
endif()
file(WRITE ${OUT}/sample-ws/report.orv "${_report}")
execute_process(COMMAND ${EMF_FIXTURE} ${OUT}/emfplus-gradient.emf RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${OUT}/emfplus-gradient.emf)
  message(FATAL_ERROR "emf-fixture failed: ${_rc}")
endif()
execute_process(COMMAND ${PDF_FIXTURE} ${OUT} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${OUT}/jpeg-image.pdf OR NOT EXISTS ${OUT}/diagonal-arrow.pdf)
  message(FATAL_ERROR "pdf-fixture failed: ${_rc}")
endif()
