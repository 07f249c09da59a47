/*
 * Answers requests for the program's own scheme from the packaged pages. serve_page refuses any
 * URI outside the app origin, unescapes the path, strips leading slashes, serves index.html for an
 * empty path, and streams the found bytes with their content type. Every failure finishes the
 * request with a not-found error carrying a short reason. register_page_scheme installs this
 * handler on a web context and marks the scheme secure and CORS-enabled.
 */
#include "shell/scheme.h"

#include <string>

#include "shell/page_origin.h"
#include "shell/pages.h"

namespace sornel::shell {

namespace {

// Each refusal, whatever its cause, reaches the page as a not-found error with `why` as its
// message.
void refuse(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_own_page(uri)) return refuse(request, "not a page of this program");
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path != nullptr ? raw_path : "/";
  // Percent escapes are decoded before the lookup, so the checks in find_page see the decoded
  // path; an escape that cannot be decoded gives null and is refused.
  char* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
  if (unescaped == nullptr) return refuse(request, "bad path");
  path = unescaped;
  g_free(unescaped);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // An empty path, as for the origin's root, serves index.html.
  if (path.empty()) path = "index.html";

  PageData page = find_page(path);
  if (page.bytes == nullptr) return refuse(request, "no page " + path);
  // The stream holds the bytes by its own reference, so all three local references are dropped
  // once the request is finished.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(page.bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(page.bytes)));
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(page.bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sornel::shell
