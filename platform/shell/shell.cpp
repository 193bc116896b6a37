/*
 * Opens a GTK window around a WebKit view and carries calls between its page and the application's
 * commands. A message from the page is parsed and routed: desktop facilities and main-thread
 * commands are served on the event loop, worker commands in the pool, whose results return to the
 * loop before they reach the page. The view, the window and the load count belong to the
 * event-loop thread, so they need no lock. The expected order is open, hooks, run, then
 * finish_work.
 */
#include "platform/shell/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/warning.hpp"
#include "platform/shell/assets.hpp"
#include "platform/shell/facilities.hpp"
#include "platform/shell/pool.hpp"

namespace tevo::platform {

using nlohmann::json;

// Signal handlers, the URI scheme and queued tasks hold plain pointers to this object, so it must
// keep its address and outlive them; it lives on the heap, and moving its unique_ptr leaves it in
// place.
struct Shell::Parts {
  WindowOptions options;
  Commands commands;
  // Both widgets are borrowed from GTK, and null once the window has been destroyed.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::function<void(const std::string&)> destroyed;
  std::function<void(const std::string&)> load_started;
  // Counts the page's loads: a channel belongs to the load whose call made it.
  std::uint64_t page_load = 0;
  // Declared last so it is joined first, while everything its work touches still lives.
  WorkerPool pool{4};

  // Runs `work` on the event-loop thread at its next turn, whichever thread asks; never at
  // once on the asking thread, as g_main_context_invoke would while the loop is not running.
  static void on_main(std::function<void()> work) {
    // The C callback carries one pointer, so the closure goes on the heap, and the last argument
    // deletes it when the source is removed. The default priority puts it level with ordinary
    // events, where idle work would otherwise rank behind them.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // Hands a message to the page; event-loop thread only.
  void deliver(const Answer& message) const {
    // A worker may finish after the window was closed; its message is then dropped.
    if (view == nullptr) return;
    const std::string script = delivery_script(message);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // What a call is given; made on the event-loop thread when the call arrives. Its channel
  // messages are dropped once the page has loaded again.
  Call call_context() {
    // The load number is copied when the call arrives and compared only later on the event loop. A
    // call made during load 1 keeps 1; after a reload page_load is 2, so its channel messages no
    // longer match and are not delivered.
    return Call{options.label, [this, load = page_load](std::uint64_t channel, Answer message) {
                  on_main([this, load, message = channel_message(channel, message)] {
                    if (load == page_load) deliver(message);
                  });
                }};
  }

  void answer(std::uint64_t id, const Result<Answer>& result) const { deliver(reply_message(id, result)); }

  // The desktop's own facilities, named "shell:..."; false for any other name.
  bool serve_facility(const Request& request) {
    // A missing argument, one that is not a string, or args that are no object all read as an
    // empty string, so the facility itself decides what to do with it.
    const auto text = [&](const char* key) {
      const auto found = request.args.is_object() ? request.args.find(key) : request.args.end();
      return request.args.is_object() && found != request.args.end() && found->is_string() ? found->get<std::string>()
                                                                                            : std::string();
    };
    if (request.cmd == "shell:pick_folder") {
      // Copied because the dialog may answer after `request` is gone: it is a local of receive.
      const std::uint64_t id = request.id;
      // A dialog cannot be driven: under automation a test names the folder to answer.
      if (const char* picked = std::getenv("TEVO_AUTOMATION_PICKED_FOLDER"); options.automation && picked != nullptr) {
        answer(id, Answer(picked));
        return true;
      }
      // Choosing no folder is answered with null, as a success and not as a failure.
      pick_folder(GTK_WINDOW(window), "Open a repository", [this, id](std::optional<std::string> folder) {
        answer(id, folder ? Answer(*folder) : Answer(nullptr));
      });
      return true;
    }
    if (request.cmd == "shell:open_link") {
      auto opened = open_link(text("url"));
      answer(request.id, opened ? Result<Answer>(Answer(nullptr)) : Result<Answer>(fail(opened.error())));
      return true;
    }
    if (request.cmd == "shell:reveal") {
      auto shown = reveal(text("path"));
      answer(request.id, shown ? Result<Answer>(Answer(nullptr)) : Result<Answer>(fail(shown.error())));
      return true;
    }
    return false;
  }

  void receive(std::string_view text) {
    auto request = parse_request(text);
    if (!request) {
      // Without a parsed request there is no id to answer, so the page hears nothing.
      warn("platform::shell", request.error());
      return;
    }
    // A throw is answered here: the page's call settles, and nothing crosses the toolkit's C frames.
    const auto routed = answer_of(request->cmd, [&]() -> Result<Answer> {
      route(*request);
      return nullptr;
    });
    // The null returned above on success is never sent, since route answers for itself, at once or
    // later; only a failure is answered here.
    if (!routed) answer(request->id, routed);
  }

  // Answers at once, or later for a facility or a command that runs on a worker.
  void route(const Request& request) {
    if (serve_facility(request)) return;
    const auto where = commands.where(request.cmd);
    if (!where) {
      answer(request.id, fail("command " + request.cmd + " not found"));
      return;
    }
    // Made before the work changes threads, because it reads page_load.
    Call call = call_context();
    if (*where == Thread::main) {
      answer(request.id, commands.run(request.cmd, request.args, call));
      return;
    }
    // The request is captured by copy, as the reference ends with receive, which may return before
    // a worker gets to it.
    pool.post([this, request, call = std::move(call)] {
      // A throw becomes a failed result here, so the page still gets its answer; left to the pool,
      // it would only be written to standard error.
      auto result = answer_of(request.cmd, [&] { return commands.run(request.cmd, request.args, call); });
      // The result travels back to the event loop because deliver may touch the view only there.
      on_main([this, id = request.id, result = std::move(result)] { answer(id, result); });
    });
  }
};

namespace {

using Parts = Shell::Parts;

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto* parts = static_cast<const Parts*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI outside the app's pages and a path that asset_file does not resolve both leave this
  // empty, and both end as "not found".
  const auto file = is_app_uri(uri) ? asset_file(parts->options.pages, webkit_uri_scheme_request_get_path(request))
                                    : std::nullopt;
  std::ostringstream content;
  if (file) content << std::ifstream(*file, std::ios::binary).rdbuf();
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string body = std::move(content).str();
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, std::string(mime_type(*file)).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response holds the stream and the stream holds the bytes, so these calls give up only the
  // local references while WebKit goes on reading. The bytes are a copy of `body`, which may
  // therefore end with this function.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  // Only the app's own pages are answered, whatever else the view may have navigated to.
  const char* uri = webkit_web_view_get_uri(parts->view);
  if (uri == nullptr || !is_app_uri(uri)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The bridge sends its requests as strings; other JavaScript values are ignored.
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  parts->receive(text);
  g_free(text);
}

// A driving session that asks for a web view gets the one already in the window, not a new one.
WebKitWebView* view_for_automation(WebKitAutomationSession*, gpointer data) {
  return static_cast<Parts*>(data)->view;
}

}  // namespace

Result<std::unique_ptr<Shell>> Shell::open(WindowOptions options, Commands commands) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("tevo needs a display to open its window, and there is none here; the command line works "
                "without one: run `tevo --help`.");
  }
  auto parts = std::make_unique<Parts>();
  parts->options = std::move(options);
  parts->commands = std::move(commands);
  // Stays valid after `parts` is moved into the Shell at the end, since only the owner changes.
  Parts* raw = parts.get();

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "tevo", serve_page, raw, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Gives the page the standing of a secure origin, which some web features require; the next line
  // lets requests to the scheme take part in CORS.
  webkit_security_manager_register_uri_scheme_as_secure(security, "tevo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tevo");
  if (raw->options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       g_signal_connect(session, "create-web-view", G_CALLBACK(view_for_automation), data);
                     }),
                     raw);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening.
  g_signal_connect(manager, "script-message-received::tevo", G_CALLBACK(message_received), raw);
  webkit_user_content_manager_register_script_message_handler(manager, "tevo");
  const char* app_pages[] = {"tevo://app/*", nullptr};
  // Injected at document start so the bridge exists before the page's own scripts run, and only
  // into the top frame of the app's pages.
  WebKitUserScript* bridge = webkit_user_script_new(std::string(injected_script()).c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_pages, nullptr);
  webkit_user_content_manager_add_script(manager, bridge);
  webkit_user_script_unref(bridge);

  // These properties can be set only while the view is constructed, so the context, the manager
  // and the automation flag must be ready by now.
  raw->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                                           "is-controlled-by-automation", raw->options.automation ? TRUE : FALSE,
                                           nullptr));
  // The view keeps its own reference to the manager.
  g_object_unref(manager);

  raw->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(raw->window), raw->options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(raw->window), raw->options.width, raw->options.height);
  gtk_window_set_resizable(GTK_WINDOW(raw->window), TRUE);
  // The window takes over the view, so destroying the window ends both.
  gtk_container_add(GTK_CONTAINER(raw->window), GTK_WIDGET(raw->view));

  g_signal_connect(raw->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Parts*>(data);
                     // Cleared before the hook runs, so a message delivered from then on finds no
                     // view. Quitting the loop comes last and lets run return.
                     self->view = nullptr;
                     self->window = nullptr;
                     if (self->destroyed) self->destroyed(self->options.label);
                     gtk_main_quit();
                   }),
                   raw);
  g_signal_connect(raw->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* self = static_cast<Parts*>(data);
                     // A load reports several stages; counting only the first raises page_load
                     // once per load.
                     if (event != WEBKIT_LOAD_STARTED) return;
                     ++self->page_load;
                     if (self->load_started) self->load_started(self->options.label);
                   }),
                   raw);
  g_signal_connect(raw->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* self = static_cast<Parts*>(data);
                     // Goes through the same "destroy" handler as a window closed by the user.
                     if (self->window != nullptr) gtk_widget_destroy(self->window);
                   }),
                   raw);
  return std::unique_ptr<Shell>(new Shell(std::move(parts)));
}

Shell::Shell(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// Defined here because the unique_ptr can delete Parts only where that type is complete.
Shell::~Shell() = default;

void Shell::on_window_destroyed(std::function<void(const std::string&)> hook) { parts_->destroyed = std::move(hook); }

void Shell::on_page_load_started(std::function<void(const std::string&)> hook) {
  parts_->load_started = std::move(hook);
}

void Shell::run(const std::function<void()>& setup) {
  // Asked to end, the app closes its window as the user would, so everything the window owns
  // ends with it before the process does.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib calls this from the event loop and not inside the signal itself, so GTK may be used.
    // The source is kept: a second signal finds no window and does nothing, where the default
    // action would end the process.
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Parts*>(data);
          if (self->window != nullptr) gtk_widget_destroy(self->window);
          return G_SOURCE_CONTINUE;
        },
        parts_.get());
  }
  webkit_web_view_load_uri(parts_->view, "tevo://app/");
  gtk_widget_show_all(parts_->window);
  if (setup) setup();
  gtk_main();
  parts_->window = nullptr;
}

// Once the loop has ended, answers from this last work are queued but no longer delivered; the
// commands themselves still run to their end.
void Shell::finish_work() { parts_->pool.finish(); }

void Shell::emit(std::string_view event, const Answer& payload) {
  // The message is built on the calling thread, so `payload` need not outlive this call; the view
  // is touched only later, on the event loop.
  Parts::on_main([parts = parts_.get(), message = event_message(event, payload)] { parts->deliver(message); });
}

}  // namespace tevo::platform
