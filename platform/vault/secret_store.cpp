/*
 * Turns libsecret's asynchronous calls into blocking ones with a time limit. Each operation makes
 * a Call, starts the libsecret function with its cancellable, waits, collects the outcome with the
 * matching finish function, releases the result and only then reads the error. Nothing is shared
 * between operations but the constant schema, and the calling thread is blocked meanwhile.
 */
#include "platform/vault/secret_store.hpp"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <utility>

namespace tevo::platform {
namespace {

const SecretSchema* schema() {
  // The entry with the null name ends the attribute list. The names here must match those passed
  // with each call, since libsecret checks them against the schema.
  static const SecretSchema ours = {
      "dev.tevo.AccountSession",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &ours;
}

// One asynchronous call run to its end on a main context of its own, or cancelled when the
// time limit passes first.
class Call {
 public:
  explicit Call(std::chrono::milliseconds limit) : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    // An asynchronous call reports to the context that was the thread's default when it started,
    // so this must come before the call. Waiting then turns this context alone, and none of the
    // application's other events are handled in between.
    g_main_context_push_thread_default(context_);
    GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Call*>(data);
          // Cancelling makes the pending call finish with an error, which ends the wait; the flag
          // lets failure name the time limit as the cause.
          self->timed_out_ = true;
          g_cancellable_cancel(self->cancellable_);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer, context_);
    timer_ = timer;
  }
  ~Call() {
    // The timer's callback points at this object, so it goes first. The reference kept in timer_
    // makes this valid even when the timer has already fired and removed itself.
    g_source_destroy(timer_);
    g_source_unref(timer_);
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Call*>(data);
    // The caller's reference may end with this callback, so one is taken here and given back in
    // release.
    self->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }

  // Runs the context until the call finished (a cancelled call finishes too); its result.
  GAsyncResult* wait() {
    while (result_ == nullptr) g_main_context_iteration(context_, TRUE);
    return result_;
  }
  void release() {
    if (result_ != nullptr) g_object_unref(result_);
    result_ = nullptr;
  }

  // The failure for `error`: anything but the Secret Service's own refusal (no bus, no
  // service on it, no answer in time) is unreachable.
  StoreFailure failure(GError* error) const {
    StoreFailure failure;
    failure.unreachable = timed_out_ || error == nullptr || error->domain != SECRET_ERROR;
    failure.detail = timed_out_ ? "the Secret Service did not answer in time" : error != nullptr ? error->message : "";
    // Takes ownership of `error`: its message is copied into the detail first, and the caller must
    // not use it afterwards.
    if (error != nullptr) g_error_free(error);
    return failure;
  }

 private:
  GMainContext* context_;
  GCancellable* cancellable_;
  GSource* timer_ = nullptr;
  GAsyncResult* result_ = nullptr;
  bool timed_out_ = false;
};

}  // namespace

SecretStore::SecretStore(std::string service, std::string account, std::chrono::milliseconds time_limit)
    : service_(std::move(service)), account_(std::move(account)), time_limit_(time_limit) {}

std::expected<bool, StoreFailure> SecretStore::read(const std::function<void(std::string_view)>& take) const {
  Call call(time_limit_);
  secret_password_lookup(schema(), call.cancellable(), Call::finished, &call, "service", service_.c_str(), "account",
                         account_.c_str(), nullptr);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(call.wait(), &error);
  call.release();
  // Checked before the secret, because a null secret alone means that none is stored.
  if (error != nullptr) return std::unexpected(call.failure(error));
  if (secret == nullptr) return false;
  // The view points into libsecret's own buffer, which is freed next, so `take` must copy whatever
  // it wants to keep.
  take(secret);
  secret_password_free(secret);  // wipes it
  return true;
}

std::expected<void, StoreFailure> SecretStore::save(std::string_view secret) const {
  std::string text(secret);  // libsecret wants it ended by a NUL
  Call call(time_limit_);
  secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, "tevo sign-in", text.c_str(), call.cancellable(), Call::finished,
                        &call, "service", service_.c_str(), "account", account_.c_str(), nullptr);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(call.wait(), &error);
  call.release();
  // Done once the call has ended and before the outcome is looked at, so the copy is wiped on
  // success and failure alike.
  OPENSSL_cleanse(text.data(), text.size());
  if (!stored) return std::unexpected(call.failure(error));
  return {};
}

std::expected<void, StoreFailure> SecretStore::clear() const {
  Call call(time_limit_);
  secret_password_clear(schema(), call.cancellable(), Call::finished, &call, "service", service_.c_str(), "account",
                        account_.c_str(), nullptr);
  GError* error = nullptr;
  secret_password_clear_finish(call.wait(), &error);  // false without an error: there was nothing to remove
  call.release();
  // Only a set error counts as failure, so clearing twice succeeds both times.
  if (error != nullptr) return std::unexpected(call.failure(error));
  return {};
}

}  // namespace tevo::platform
