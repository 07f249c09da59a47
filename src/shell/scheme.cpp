#include "shell/scheme.h"

#include <string>
#include <string_view>

#include "shell/page_origin.h"
#include "shell/pages.h"

namespace sornel::shell {

namespace {

void refuse(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void respond(WebKitURISchemeRequest* request, GBytes* bytes, const char* content_type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_text(WebKitURISchemeRequest* request, ServedTexts& texts, std::string_view token) {
  auto text = texts.take(token);
  if (!text) return refuse(request, "no such text");
  // The bytes own the text: no copy of a book on its way to the page.
  auto* owned = new std::string(std::move(*text));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  respond(request, bytes, "text/plain; charset=utf-8");
  g_bytes_unref(bytes);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_own_page(uri)) return refuse(request, "not a page of this program");
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path != nullptr ? raw_path : "/";
  char* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
  if (unescaped == nullptr) return refuse(request, "bad path");
  path = unescaped;
  g_free(unescaped);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  if (path.rfind(ServedTexts::kPathPrefix, 0) == 0) {
    return serve_text(request, *static_cast<ServedTexts*>(data), std::string_view(path).substr(ServedTexts::kPathPrefix.size()));
  }

  PageData page = find_page(path);
  if (page.bytes == nullptr) return refuse(request, "no page " + path);
  respond(request, page.bytes, page.content_type.c_str());
  g_bytes_unref(page.bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, ServedTexts& texts) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page, &texts, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sornel::shell
