# The helper families the other device libraries compile in: utilities, flash
# images, the USB access layer over the simulated bus (sim/usb), the set of
# open units and the I/Q ring.
set(shared_dir ${CMAKE_CURRENT_LIST_DIR}/shared)

vantrel_add_test(NAME zr_shared_tests LABELS zr
  SOURCES ${shared_dir}/utilities_test.cpp
          ${shared_dir}/flash_image_test.cpp
          ${shared_dir}/fft_wisdom_file_test.cpp
  LIBS zr zr_shared)

vantrel_add_test(NAME zr_iq_ring_tests LABELS zr THREADED
  SOURCES ${shared_dir}/iq_circular_buffer_test.cpp
  LIBS zr_shared)

if(TARGET sim_zr)
  # Transfers completed by another thread's event handling, and the guarded
  # set of open units under concurrent opens.
  vantrel_add_test(NAME zr_usb_threaded_tests LABELS zr THREADED
    SOURCES ${shared_dir}/usb_threads_test.cpp
    LIBS zr_shared sim_usb sim_zr)

  vantrel_add_test(NAME zr_usb_tests LABELS zr
    SOURCES ${shared_dir}/bulk_transfer_test.cpp
            ${shared_dir}/usb_discovery_test.cpp
    LIBS zr sim_usb sim_zr)
endif()
