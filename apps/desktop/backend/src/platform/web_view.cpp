// The web view: the application's scheme serving the embedded files, the
// request bridge, the navigation lock-down and the page's downloads.
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lib/app_dirs.h"
#include "lib/shell_policy.h"
#include "platform/bridge_script.h"
#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {
namespace {

namespace fs = std::filesystem;
// The scheme registered on the view's context; kOrigin is this scheme with the only host the shell
// serves.
constexpr const char* kScheme = "wendle";
// serve strips this prefix to find the asset path, and load_start_page puts it in front of the
// start page.
constexpr const char* kOrigin = "wendle://localhost";

// ---- the application's scheme ---------------------------------------------

void refuse_request(WebKitURISchemeRequest* request, const char* why) {
  // Every refusal reaches the page as a not-found error; only the message text differs.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Addresses that shell_policy::is_app_uri rejects are refused before any lookup. Otherwise the
// rest of the address after the origin is looked up among the shell state's files.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!shell_policy::is_app_uri(uri)) return refuse_request(request, "unknown host");
  const std::size_t origin_length = std::strlen(kOrigin);
  const std::string target = uri.size() > origin_length ? uri.substr(origin_length) : std::string(1, '/');

  auto asset = web::lookup_asset(target, shell_state().files);
  if (!asset) return refuse_request(request, "not found");

  // The heap string is owned by the GBytes through its free function, so the body lives until the
  // stream and response let go of the bytes.
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // no-store is sent on every response, whether or not a security policy is added.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (asset->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- the request bridge -------------------------------------------------------

void handle_message(ShellState& s, const std::string& text, PageReply* reply) {
  // Parsing is done without exceptions. Unparsable text gives a discarded value, which the check
  // below answers as a malformed message.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("kind") ||
      !message["kind"].is_string()) {
    return PageReply::error(reply, "malformed bridge message");
  }
  const std::string kind = message["kind"].get<std::string>();
  // A message without "args" passes an empty object to the command or operation.
  Json args = message.contains("args") ? message["args"] : Json::object();

  if (kind == "invoke") {
    if (!message.contains("cmd") || !message["cmd"].is_string()) {
      return PageReply::error(reply, "malformed bridge message");
    }
    std::string name = message["cmd"].get<std::string>();
    // The callback captures only the PageReply pointer. Whichever of ok or error it reaches
    // delivers and frees that reply, so it may run only once, as the InvokeHandler contract
    // requires.
    auto respond = [reply](bridge::Answer answer) {
      if (answer)
        PageReply::ok(reply, *answer);
      else
        PageReply::error(reply, answer.error());
    };
    // With no handler installed, or a handler that returns false, this line answers the page. A
    // handler returning false must therefore not have called respond.
    if (!s.invoke || !s.invoke(name, std::move(args), respond)) {
      PageReply::error(reply, "Command " + name + " not found");
    }
    return;
  }
  if (kind == "op") {
    const std::string op = message.contains("op") && message["op"].is_string()
                               ? message["op"].get<std::string>()
                               : std::string();
    // An operation runs only when its name matches, the shell enabled it and the policy grants it.
    // A missing, unknown or refused op falls through to the policy's refusal text.
    if (op == "dialog|open" && s.dialog && shell_policy::operation_granted(op)) {
      return run_dialog_open(s, args, reply);
    }
    if (op == "shell|open" && s.shell_open && shell_policy::operation_granted(op)) {
      return run_shell_open(args, reply);
    }
    return PageReply::error(reply, shell_policy::operation_refused(op));
  }
  PageReply::error(reply, "malformed bridge message");
}

// One PageReply is allocated per message and freed by its single delivery. Returning TRUE tells
// WebKit that the reply will be answered, now or later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer) {
  ShellState& s = shell_state();
  auto* pending = new PageReply(reply, jsc_value_get_context(value));
  // Only the application's own page reaches the commands.
  const char* page = s.view != nullptr ? webkit_web_view_get_uri(s.view) : nullptr;
  // Checks the view's current address, so a page that has navigated elsewhere, or a message before
  // the view is set, gets a refusal.
  if (page == nullptr || !shell_policy::is_app_uri(page)) {
    PageReply::error(pending, "Request refused: only the application's own page may use the bridge");
    return TRUE;
  }
  // A non-string message becomes empty text, which fails to parse and is answered as malformed.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  handle_message(s, text != nullptr ? text : "", pending);
  g_free(text);
  return TRUE;
}

// ---- what the page may show --------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Navigations are decided by shell_policy::navigation_allowed, and a null address is ignored.
  // New-window requests are ignored every time.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && shell_policy::navigation_allowed(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      // TRUE marks the decision as made here, so WebKit applies no default.
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: WebKit's own handling (downloads included)
  }
}

// No second window, ever.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// ---- downloads -----------------------------------------------------------------

fs::path downloads_dir() {
  // Without HOME, downloads go to /tmp/Downloads.
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / "Downloads";
}

// The folder is created if needed, and a failure is only recorded in ec.
// shell_policy::download_destination then picks the file name, given a test for whether a path is
// taken.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const fs::path dir = downloads_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path dest =
      shell_policy::download_destination(dir, suggested != nullptr ? suggested : "", [](const fs::path& p) {
        std::error_code e;
        // symlink_status is used so that a link, even a dangling one, counts as taken.
        return fs::exists(fs::symlink_status(p, e));
      });
  gchar* uri = g_filename_to_uri(dest.c_str(), nullptr, nullptr);
  // A path that cannot become a file URI cancels the download.
  if (uri == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Overwriting is refused too, so WebKit itself will not replace an existing file at the
  // destination.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// A download whose request address fails navigation_allowed is cancelled before any destination is
// chosen. Other downloads get on_decide_destination.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Only what the application's own page makes is saved.
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr || !shell_policy::navigation_allowed(uri)) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// ---- the test-only round trip -------------------------------------------------------

// With WENDLE_SMOKE_TEST=1 the shell waits, after every finished load (the
// first, and each one after the web process ended), until the page's root
// element has content (at most kSmokeDeadlineMs), then asks for one bridge
// round trip and prints the outcome on standard output as one line
// "smoke: <json>", so an automated test can see the page and the bridge work.
// The first line is also the "first page is painted" signal the start-up
// benchmark times. At the deadline it is printed with "rendered":0.
constexpr int kSmokeDeadlineMs = 30000;
constexpr const char* kSmokeScript = R"JS(
  const rendered = () => document.getElementById('root')?.childElementCount ?? 0;
  if (rendered() === 0) {
    await new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (rendered() > 0) done();
      });
      const timer = setTimeout(() => done(), deadlineMs);
      function done() {
        observer.disconnect();
        clearTimeout(timer);
        resolve();
      }
      observer.observe(document, { childList: true, subtree: true });
      if (rendered() > 0) done();
    });
  }
  const b = window.__WENDLE_BRIDGE__;
  const out = { title: document.title, bridge: !!b && Object.isFrozen(b), rendered: rendered() };
  if (b) {
    out.health = await b.invoke('health_check', {});
    try { await b.invoke('no_such_command', {}); } catch (e) { out.unknown = e; }
  }
  return JSON.stringify(out);
)JS";

// Prints one "smoke:" line per finished load; unlike the bare window, it does not quit.
void on_smoke_done(GObject* object, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value == nullptr) {
    std::printf("smoke: {\"error\":\"%s\"}\n", error != nullptr ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    std::printf("smoke: %s\n", text);
    g_free(text);
    g_object_unref(value);
  }
  std::fflush(stdout);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Only the exact value "1" turns the round trip on.
  const char* flag = std::getenv("WENDLE_SMOKE_TEST");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "deadlineMs", "i", kSmokeDeadlineMs);
  webkit_web_view_call_async_javascript_function(view, kSmokeScript, -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, on_smoke_done, nullptr);
}

// Page storage goes in a "webview" folder under the per-user data and cache folders named by the
// identifier. If either folder cannot be found, the storage is ephemeral instead.
WebKitWebsiteDataManager* make_data_manager(const ShellConfig& config) {
  auto env = app_dirs::process_env();
  auto data = app_dirs::data_dir(env, config.identifier);
  auto cache = app_dirs::cache_dir(env, config.identifier);
  if (!data || !cache) return webkit_website_data_manager_new_ephemeral();
  const std::string data_dir = (*data / "webview").string();
  const std::string cache_dir = (*cache / "webview").string();
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.c_str(), nullptr);
}

}  // namespace

// References on both the script reply and the JS context are held until delivery, because the
// answer may come after on_script_message has returned.
PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

// The value's text is appended directly into the envelope string rather than being wrapped in
// another Json first.
void PageReply::ok(PageReply* r, const Json& value) {
  // {"ok":true,"reply":…}, written around the reply's own text.
  std::string envelope = "{\"ok\":true,\"reply\":";
  append_json(envelope, value);
  envelope += '}';
  deliver(r, std::move(envelope));
}

// Error replies are the object {"ok":false,"error":text}, serialized whole.
void PageReply::error(PageReply* r, const std::string& text) {
  Json envelope = Json::object();
  envelope["ok"] = false;
  envelope["error"] = text;
  deliver(r, write_json(envelope));
}

// Each call answers the page once and frees the PageReply, so r must not be used after ok or
// error.
void PageReply::deliver(PageReply* r, std::string envelope) {
  struct Delivery {
    PageReply* reply;
    std::string text;
  };
  // Runs at once on the main thread, or is queued there from a worker.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Delivery*>(data);
        JSCValue* value = jsc_value_new_string(d->reply->context_, d->text.c_str());
        webkit_script_message_reply_return_value(d->reply->reply_, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(d->reply->reply_);
        g_object_unref(d->reply->context_);
        // The PageReply is deleted once its references are released; the Delivery is deleted by
        // the destroy function passed below.
        delete d->reply;
        return G_SOURCE_REMOVE;
      },
      new Delivery{r, std::move(envelope)}, [](gpointer data) { delete static_cast<Delivery*>(data); });
}

// The scheme, security registrations and download hook go on the context, and the bridge script
// and handler on the content manager, all before the view is built from them, so the first load
// already has every one.
WebKitWebView* create_web_view(ShellState& s) {
  WebKitWebsiteDataManager* data = make_data_manager(*s.config);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  // Registering the scheme as CORS-enabled lets requests to it take part in cross-origin checks.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge script is injected into the top frame only, at document start, before the page's
  // own scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received::wendle", G_CALLBACK(on_script_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName,
                                                                         nullptr);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // The view now holds the content manager and the context, so these references are dropped.
  g_object_unref(content);
  g_object_unref(context);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Scripts may not open windows on their own, file: pages get no extra access and the inspector
  // is off.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Draw without GL. Where the display has only software GL (a virtual
  // machine, a remote desktop, Xvfb) the web process would otherwise draw
  // through Mesa's software rasteriser, which now and then crashes it; drawn
  // on the CPU alone the page shows as fast or faster there.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // The web-process watch and script-dialog titling with the product name are attached last, on
  // the finished view.
  watch_web_process(view);
  title_script_dialogs(view, s.config->product_name);
  return view;
}

void load_start_page(ShellState& s) {
  const std::string uri = std::string(kOrigin) + "/" + s.config->window.start_page;
  webkit_web_view_load_uri(s.view, uri.c_str());
}

}  // namespace wendle_finance_lib::platform
