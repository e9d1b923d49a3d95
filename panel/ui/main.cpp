/*
 * Runs the whole panel and passes its result on as exit status.
 */
#include "panel/ui/panel_window.h"

int main(int argc, char** argv) { return panel::RunPanel(argc, argv); }
