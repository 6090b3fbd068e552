// The application, its one window and the standard menu.
#include "platform/shell.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "lib/startup.h"
#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {
namespace {

// _exit runs no destructors or atexit handlers, so buffered output is flushed first.
[[noreturn]] void exit_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

[[noreturn]] void fail_startup(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  exit_now(kStartupFailureExitCode);
}

// Editing commands go to the web view's focused content; before the view exists they are ignored.
void editing(const char* command) {
  ShellState& s = shell_state();
  if (s.view != nullptr) webkit_web_view_execute_editing_command(s.view, command);
}

void on_about(GSimpleAction*, GVariant*, gpointer) {
  ShellState& s = shell_state();
  // May be null when no 64-pixel icon is compiled in, and the about box then has no logo;
  // otherwise the reference made here is dropped once the box has taken its own.
  GdkPixbuf* logo = make_window_icon(64);
  gtk_show_about_dialog(s.window, "program-name", s.config->product_name.c_str(), "version",
                        s.config->version.c_str(), "comments", s.config->description.c_str(), "logo", logo,
                        "title", ("About " + s.config->product_name).c_str(), nullptr);
  if (logo != nullptr) g_object_unref(logo);
}
void on_quit(GSimpleAction*, GVariant*, gpointer) { g_application_quit(G_APPLICATION(shell_state().app)); }
void on_close_window(GSimpleAction*, GVariant*, gpointer) {
  if (GtkWindow* w = shell_state().window) gtk_window_close(w);
}
void on_undo(GSimpleAction*, GVariant*, gpointer) { editing(WEBKIT_EDITING_COMMAND_UNDO); }
void on_redo(GSimpleAction*, GVariant*, gpointer) { editing(WEBKIT_EDITING_COMMAND_REDO); }
void on_cut(GSimpleAction*, GVariant*, gpointer) { editing(WEBKIT_EDITING_COMMAND_CUT); }
void on_copy(GSimpleAction*, GVariant*, gpointer) { editing(WEBKIT_EDITING_COMMAND_COPY); }
void on_paste(GSimpleAction*, GVariant*, gpointer) { editing(WEBKIT_EDITING_COMMAND_PASTE); }
void on_select_all(GSimpleAction*, GVariant*, gpointer) { editing(WEBKIT_EDITING_COMMAND_SELECT_ALL); }
void on_fullscreen(GSimpleAction*, GVariant*, gpointer) {
  ShellState& s = shell_state();
  if (s.window == nullptr) return;
  // Toggled from the shell's own flag, which starts false, rather than from the window's state.
  s.fullscreen = !s.fullscreen;
  if (s.fullscreen)
    gtk_window_fullscreen(s.window);
  else
    gtk_window_unfullscreen(s.window);
}
void on_minimize(GSimpleAction*, GVariant*, gpointer) {
  if (GtkWindow* w = shell_state().window) gtk_window_iconify(w);
}

// Application-level actions without parameter or state; the menu and the accelerators name them
// with the "app." prefix.
const GActionEntry kActions[] = {
    {"about", on_about, nullptr, nullptr, nullptr, {}},
    {"quit", on_quit, nullptr, nullptr, nullptr, {}},
    {"close-window", on_close_window, nullptr, nullptr, nullptr, {}},
    {"undo", on_undo, nullptr, nullptr, nullptr, {}},
    {"redo", on_redo, nullptr, nullptr, nullptr, {}},
    {"cut", on_cut, nullptr, nullptr, nullptr, {}},
    {"copy", on_copy, nullptr, nullptr, nullptr, {}},
    {"paste", on_paste, nullptr, nullptr, nullptr, {}},
    {"select-all", on_select_all, nullptr, nullptr, nullptr, {}},
    {"fullscreen", on_fullscreen, nullptr, nullptr, nullptr, {}},
    {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
};

// Returns a new menu section the caller owns; add_submenu drops that reference.
GMenu* section(std::initializer_list<std::pair<const char*, const char*>> items) {
  GMenu* m = g_menu_new();
  for (const auto& [label, action] : items) g_menu_append(m, label, action);
  return m;
}

void add_submenu(GMenu* bar, const char* label, std::initializer_list<GMenu*> sections) {
  GMenu* menu = g_menu_new();
  for (GMenu* sec : sections) {
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(sec));
    // The parent menu holds its own reference to the section once appended, so this one is
    // released.
    g_object_unref(sec);
  }
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
}

// The standard menu: the application menu (About, Quit), File, Edit, View,
// Window and Help.
void install_menu(GtkApplication* app, const ShellConfig& config) {
  g_action_map_add_action_entries(G_ACTION_MAP(app), kActions, G_N_ELEMENTS(kActions), nullptr);
  GMenu* bar = g_menu_new();
  const std::string about = "About " + config.product_name;
  const std::string quit = "Quit " + config.product_name;
  add_submenu(bar, config.product_name.c_str(),
              {section({{about.c_str(), "app.about"}}), section({{quit.c_str(), "app.quit"}})});
  add_submenu(bar, "_File", {section({{"Close Window", "app.close-window"}})});
  add_submenu(bar, "_Edit",
              {section({{"Undo", "app.undo"}, {"Redo", "app.redo"}}),
               section({{"Cut", "app.cut"}, {"Copy", "app.copy"}, {"Paste", "app.paste"}}),
               section({{"Select All", "app.select-all"}})});
  add_submenu(bar, "_View", {section({{"Full Screen", "app.fullscreen"}})});
  add_submenu(bar, "_Window", {section({{"Minimize", "app.minimize"}})});
  // Help holds one empty section.
  add_submenu(bar, "_Help", {section({})});
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);

  // GTK reads each accelerator list up to its nullptr; <Primary> is the platform's main modifier,
  // Ctrl here.
  const char* quit_keys[] = {"<Primary>q", nullptr};
  const char* close_keys[] = {"<Primary>w", nullptr};
  const char* full_keys[] = {"F11", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", quit_keys);
  gtk_application_set_accels_for_action(app, "app.close-window", close_keys);
  gtk_application_set_accels_for_action(app, "app.fullscreen", full_keys);
}

// startup runs once, before the first activate, so the menu and default icons exist before any
// window is made.
void on_startup(GApplication* app, gpointer) {
  install_menu(GTK_APPLICATION(app), *shell_state().config);
  GList* icons = make_window_icons();
  gtk_window_set_default_icon_list(icons);
  // GTK keeps its own references to the icons, so the list and its pixbufs are released here.
  g_list_free_full(icons, g_object_unref);
}

void on_activate(GApplication* app, gpointer) {
  ShellState& s = shell_state();
  // A later activate only raises the existing window; the view and setup are made once.
  if (s.window != nullptr) {
    gtk_window_present(s.window);
    return;
  }
  const WindowSpec& w = s.config->window;
  GtkWidget* window = gtk_application_window_new(GTK_APPLICATION(app));
  s.window = GTK_WINDOW(window);
  gtk_window_set_title(s.window, w.title.c_str());
  gtk_window_set_role(s.window, w.label.c_str());
  gtk_window_set_default_size(s.window, w.width, w.height);
  gtk_window_set_resizable(s.window, TRUE);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  // Only the minimum size is given, and GDK_HINT_MIN_SIZE makes GTK read just those two fields.
  gtk_window_set_geometry_hints(s.window, nullptr, &hints, GDK_HINT_MIN_SIZE);

  s.view = create_web_view(s);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s.view));
  gtk_widget_show_all(window);
  gtk_window_present(s.window);

  // The databases are prepared before the page is loaded, so its first
  // request always finds them.
  if (s.setup) {
    // A failed setup removes the window and exits with the start-up failure code; the start page
    // is never loaded.
    if (auto failure = s.setup()) {
      gtk_widget_destroy(window);
      fail_startup(*failure);
    }
  }
  load_start_page(s);
}

// SIGTERM and SIGINT quit through the main loop like the Quit action, so run continues to the
// close hook; the source is removed after its first call.
gboolean on_terminate_signal(gpointer) {
  g_application_quit(G_APPLICATION(shell_state().app));
  return G_SOURCE_REMOVE;
}

}  // namespace

ShellState& shell_state() {
  // Allocated and never deleted, so no destructor runs at exit and late callbacks still find it.
  static ShellState* state = new ShellState();  // never destroyed
  return *state;
}

// The hooks and plugin flags are copied into the shared state before GTK starts, because the
// callbacks read only shell_state().
void Shell::run(const ShellConfig& config) {
  ShellState& s = shell_state();
  s.config = &config;
  s.invoke = invoke_;
  s.setup = setup_;
  s.dialog = dialog_;
  s.shell_open = shell_open_;
  // Page files are served from the configuration's compiled-in table.
  s.files = web::embedded_provider(config.files, config.file_count);

  // The window's class (X11's WM_CLASS, both parts) is the identifier, which
  // the desktop entry names as its StartupWMClass: the name part is the
  // program's name when GDK starts, the class part is set after its start.
  g_set_prgname(std::string(config.identifier).c_str());
  // gtk_init_check reports a missing display instead of aborting, so the start-up failure code and
  // message are used.
  if (!gtk_init_check(nullptr, nullptr)) {
    fail_startup(
        "running the application failed: cannot open display (no graphical session: DISPLAY or "
        "WAYLAND_DISPLAY is unset or unreachable)");
  }
  gdk_set_program_class(std::string(config.identifier).c_str());
  g_set_application_name(config.product_name.c_str());

  // G_APPLICATION_NON_UNIQUE: each launch runs as its own process, with no forwarding to one
  // already running.
  GtkApplication* app = gtk_application_new(config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  if (app == nullptr) fail_startup("running the application failed: the application could not be created");
  s.app = app;
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  // Both signals are delivered through the main loop rather than handled in signal context.
  g_unix_signal_add(SIGTERM, on_terminate_signal, nullptr);
  g_unix_signal_add(SIGINT, on_terminate_signal, nullptr);

  // No command-line arguments are read.
  int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  // A nonzero status from the event loop counts as a start-up failure.
  if (status != 0) {
    std::fprintf(stderr, "running the application failed: event loop ended with status %d\n", status);
    exit_now(kStartupFailureExitCode);
  }
  // Nothing is torn down: what the close hook leaves running ends with the process.
  // The main context stays this thread's while the hook waits, so an answer
  // a worker gives meanwhile is queued there (and never delivered) rather
  // than run on the worker, away from the main thread.
  g_main_context_acquire(g_main_context_default());
  // The close hook runs only after the event loop has ended normally.
  if (close_) close_();
  // Exits with 0 through _exit, so no static destructor runs while anything the close hook left
  // running is still working.
  exit_now(0);
}

}  // namespace wendle_finance_lib::platform
