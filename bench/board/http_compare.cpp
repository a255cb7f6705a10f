// The two HTTP libraries the world board could be built on, answering the same thing: one board
// page, kept in memory, as the server answers it from its page cache. Not part of the product:
// bench/http_compare.sh builds it (it needs libboost-dev, which the build does not) and loads
// each with bench/board/board_load.cpp, so that only the library's own cost is compared.
//
//   sv_http_compare httplib|beast BODY_FILE THREADS SECONDS
//
// Listens on 127.0.0.1 on a free port (printed on a line of its own), answers
// GET /api/v1/board with BODY_FILE's bytes on kept-alive connections, and stops after SECONDS.
// httplib serves each connection on a thread of its pool; Beast serves every connection from
// THREADS threads running one io_context.
#include <httplib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr const char* kPath = "/api/v1/board";

// As the board server does: the library listens with a backlog of 5, which drops a burst of
// clients' connections (they retry a second later).
class Http : public httplib::Server {
 public:
  void deepenBacklog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, 1024);
  }
};

int serveHttplib(const std::string& body, int threads, int seconds) {
  Http s;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_tcp_nodelay(true);
  s.set_keep_alive_max_count(1000);
  s.set_keep_alive_timeout(5);
  s.Get(kPath, [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  const int port = s.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  s.deepenBacklog();
  std::printf("sv_http_compare: listening on 127.0.0.1:%d\n", port);
  std::fflush(stdout);
  std::thread stopper([&s, seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    s.stop();
  });
  s.listen_after_bind();
  stopper.join();
  return 0;
}

// One kept-alive connection: read a request, answer it, read the next.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& body) : stream_(std::move(socket)), body_(body) {}
  void read() {
    req_ = {};
    stream_.expires_after(std::chrono::seconds(5));
    http::async_read(stream_, buf_, req_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (!ec) self->answer();
                     });
  }

 private:
  void answer() {
    res_ = {};
    res_.version(req_.version());
    res_.keep_alive(req_.keep_alive());
    if (req_.method() == http::verb::get && req_.target() == kPath) {
      res_.result(http::status::ok);
      res_.set(http::field::content_type, "application/json");
      res_.body() = body_;
    } else {
      res_.result(http::status::not_found);
      res_.body() = "{\"error\":\"not-found\"}";
    }
    res_.prepare_payload();
    http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      if (self->res_.keep_alive()) {
        self->read();
      } else {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      }
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
  const std::string& body_;
};

void accept(tcp::acceptor& a, const std::string& body) {
  a.async_accept(net::make_strand(a.get_executor()),
                 [&a, &body](beast::error_code ec, tcp::socket socket) {
                   if (!ec) {
                     socket.set_option(tcp::no_delay(true), ec);
                     std::make_shared<Session>(std::move(socket), body)->read();
                   }
                   if (a.is_open()) accept(a, body);
                 });
}

int serveBeast(const std::string& body, int threads, int seconds) {
  net::io_context ioc(threads);
  tcp::acceptor a(ioc);
  const tcp::endpoint at(net::ip::make_address("127.0.0.1"), 0);
  a.open(at.protocol());
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(at);
  a.listen(1024);
  std::printf("sv_http_compare: listening on 127.0.0.1:%d\n", a.local_endpoint().port());
  std::fflush(stdout);
  accept(a, body);
  net::steady_timer stop(ioc, std::chrono::seconds(seconds));
  stop.async_wait([&ioc](beast::error_code) { ioc.stop(); });
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&ioc] { ioc.run(); });
  ioc.run();
  for (auto& t : pool) t.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (argc < 5 || (kind != "httplib" && kind != "beast")) {
    std::fprintf(stderr, "usage: sv_http_compare httplib|beast BODY_FILE THREADS SECONDS\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && body.empty()) {
    std::fprintf(stderr, "sv_http_compare: cannot read %s\n", argv[2]);
    return 2;
  }
  const int threads = std::max(1, std::atoi(argv[3]));
  const int seconds = std::max(1, std::min(600, std::atoi(argv[4])));
  return kind == "httplib" ? serveHttplib(body, threads, seconds)
                           : serveBeast(body, threads, seconds);
}
