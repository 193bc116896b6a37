/*
 * Passes requests to the desktop through GTK, GIO and D-Bus. Picking a folder returns at once and
 * answers later from the dialog's response signal, whereas opening a link and revealing a file
 * report their result directly. Both of those end in launched, which turns GLib's flag and error
 * into a Result. Revealing first asks the file manager over the session bus and falls back to
 * opening the parent folder.
 */
#include "platform/shell/facilities.hpp"

#include <gio/gio.h>

#include <filesystem>

namespace tevo::platform {
namespace {

// Takes over `error`: the message is copied before it is freed, and the caller must not touch it
// afterwards.
Result<void> launched(gboolean ok, GError* error) {
  if (ok) return {};
  std::string reason = error != nullptr ? error->message : "the desktop has no application for it";
  if (error != nullptr) g_error_free(error);
  return fail(reason);
}

// Asks the session's file manager to show the item selected.
bool show_item(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // The "^as" format reads a C array of strings up to its null end.
  const char* items[] = {uri.c_str(), nullptr};
  // Blocks for at most 2000 ms. The call consumes the floating parameter value, so only the reply
  // and the error are left to release.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  // The connection is released before the reply is looked at, so both ways out are covered.
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

void pick_folder(GtkWindow* parent, const std::string& title, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                              "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Lives on the heap because this function returns while the dialog is still open. The response
  // handler deletes it.
  auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
  // A C callback cannot carry captures, so the function travels as the data pointer and the plus
  // sign turns the lambda into a function pointer.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* answer = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                     std::optional<std::string> folder;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The chooser gives null when the choice has no local path; the caller then
                       // hears nothing, just as on cancel.
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         folder = name;
                         g_free(name);
                       }
                     }
                     (*answer)(folder);
                     // Released only after the answer has been given. The unref drops the
                     // reference that creating the chooser returned.
                     delete answer;
                     g_object_unref(dialog);
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

bool is_openable_link(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.size() > scheme.size() && g_ascii_strncasecmp(url.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

Result<void> open_link(const std::string& url) {
  if (!is_openable_link(url)) return fail("only http, https, mailto and tel links are opened");
  GError* error = nullptr;
  return launched(g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error), error);
}

Result<void> reveal(const std::string& path) {
  std::error_code missing;
  // The error code overload does not throw, so a path that cannot be examined gets the same
  // message as a missing one.
  if (!std::filesystem::exists(path, missing)) return fail(path + ": No such file or directory");
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  const std::string item = uri;
  g_free(uri);
  g_object_unref(file);
  if (show_item(item)) return {};

  // Without a file manager service, open the folder that holds it.
  GFile* folder = g_file_new_for_path(std::filesystem::path(path).parent_path().c_str());
  char* folder_uri = g_file_get_uri(folder);
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(folder_uri, nullptr, &error);
  g_free(folder_uri);
  g_object_unref(folder);
  return launched(ok, error);
}

}  // namespace tevo::platform
