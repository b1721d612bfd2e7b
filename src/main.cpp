/*
 * Program entry: runs a GTK application through run, which never returns.
 */
#include "lib/run.hpp"
#include "platform/gtk/gtk_app.hpp"

namespace {

[[noreturn]] void bin_main(int argc, char** argv) {
    ostrel::GtkApp app(argc, argv);
    ostrel::run(app);
}

}  // namespace

int main(int argc, char** argv) { bin_main(argc, argv); }
