# The yqAdmin exports and yqBootStrap end to end against the simulated YQ70:
# check order, calibration facts, the coarse tune value reaching the unit,
# the refused full-band capture, and the bootstrap loading a unit that waits
# in its USB chip's own boot loader. The transfers complete on libusb threads: also under TSan.
set(admin_dir ${CMAKE_CURRENT_LIST_DIR}/admin)
if(TARGET sim_yq)
  vantrel_add_test(NAME yq_e2e_threaded_tests LABELS yq e2e THREADED
    SOURCES
      ${admin_dir}/admin_test.cpp
      ${admin_dir}/bootstrap_test.cpp
    LIBS yq sim_yq sim_usb)
endif()
