// wendle-entry-launch <desktop entry>: starts the program that a desktop
// entry names as the desktop's launchers do, through GLib's reading of the
// entry (its string escapes, its quoting and its field codes), with no file
// to open. Prints "launched <pid>" and exits 0, or says why not and exits 1.
// The program inherits this one's environment and standard streams. Built
// for the desktop tests only; not installed.
#include <gio/gdesktopappinfo.h>

#include <cstdio>

namespace {

void print_pid(GDesktopAppInfo*, GPid pid, gpointer) {
  std::printf("launched %d\n", static_cast<int>(pid));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: wendle-entry-launch <desktop entry>\n", stderr);
    return 2;
  }
  GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(argv[1]);
  if (app == nullptr) {
    std::fprintf(stderr, "GLib reads no application from %s\n", argv[1]);
    return 1;
  }
  GError* error = nullptr;
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
      app, nullptr, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, print_pid, nullptr, &error);
  if (!launched) {
    std::fprintf(stderr, "the launch failed: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(app);
  return launched ? 0 : 1;
}
