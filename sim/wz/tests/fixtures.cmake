# The simulated WZ50: calibration-image layouts, and whole units answering raw
# libusb calls on the simulated bus (libusb threads: also under TSan).
vantrel_add_test(NAME sim_wz_tests LABELS sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cal_image_builder_test.cpp
  LIBS sim_wz)

vantrel_add_test(NAME sim_wz_threaded_tests LABELS sim THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_unit_test.cpp
  LIBS sim_wz)
