// RTSP client session over TCP with interleaved RTP: DESCRIBE, SETUP of one
// stream, PLAY and the received items. Every call runs on the executor given
// to describe(); calls on one Session must not overlap.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/result.h"
#include "platform/auth/auth.h"
#include "platform/rtsp/depacketizer.h"
#include "platform/rtsp/message.h"
#include "platform/rtsp/types.h"

namespace tarvo::rtsp {

class Session {
public:
    // Connects and sends DESCRIBE; a 401 is answered once with the options'
    // credentials (or those written in the URL), Digest preferred over Basic.
    // Redirects are followed; credentials are never sent to a host and port
    // other than the URL's own. Credentials holding a CR, LF or NUL are
    // refused before connecting.
    static boost::asio::awaitable<Result<std::unique_ptr<Session>>> describe(boost::asio::any_io_executor ex,
                                                                             std::string url,
                                                                             SessionOptions options);

    // Streams of the description, in its order.
    const std::vector<StreamInfo>& streams() const { return streams_; }

    // SETUP of streams()[index] with RTP/AVP/TCP interleaved transport. Fails
    // at once with the stream's `refused` error when it has one.
    boost::asio::awaitable<Result<void>> setup(size_t index);
    boost::asio::awaitable<Result<void>> play();

    // The next received item; nullopt when the server closed the connection.
    // Fails once the stream sent parameter sets of a picture larger than the
    // client takes (VideoDepacketizer::refused).
    boost::asio::awaitable<Result<std::optional<Item>>> next();

    // Current codec parameters of the set-up stream (none before setup()).
    const std::optional<VideoParams>& params() const;

    ~Session();  // sends TEARDOWN if the socket takes it at once, then closes
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    Session(boost::asio::any_io_executor ex, SessionOptions options);

    boost::asio::awaitable<Result<void>> connect();
    boost::asio::awaitable<Result<Message>> request(std::string method, std::string url,
                                                    std::vector<std::pair<std::string, std::string>> extra);
    boost::asio::awaitable<Result<void>> write(std::string bytes);
    // Reads once more into the buffer; false at a clean end of stream.
    boost::asio::awaitable<Result<bool>> fill();
    // The next unit from the connection; nullopt at a clean end of stream.
    boost::asio::awaitable<Result<std::optional<Parsed>>> read_unit();
    // The next unit if the buffer already holds all of it (or the error of a
    // malformed one); none when more bytes must be read first.
    std::optional<Result<std::optional<Parsed>>> buffered_unit();
    boost::asio::awaitable<Result<void>> answer_server_request(const Message& m);
    // GET_PARAMETER, or OPTIONS once the server refused it.
    boost::asio::awaitable<Result<void>> send_keepalive();
    // Deals with a unit that is no response to us (interleaved data, a
    // request from the server) and gives none; a response is handed back.
    boost::asio::awaitable<Result<std::optional<Message>>> take_response(Parsed& unit);
    std::string build(std::string_view method, std::string_view url,
                      std::vector<std::pair<std::string, std::string>> extra, int cseq);
    void on_interleaved(const Interleaved& data);

    boost::asio::any_io_executor ex_;
    SessionOptions options_;
    std::string host_, port_;
    std::string creds_host_, creds_port_;  // where the credentials may be sent
    std::string url_;       // request URL (no user-info)
    std::string base_url_;  // for relative control URLs
    std::string session_control_;
    boost::asio::ip::tcp::socket socket_;
    bool connected_ = false;
    std::vector<uint8_t> buf_;
    size_t start_ = 0, end_ = 0;
    int cseq_ = 0;
    std::optional<auth::Authenticator> auth_;
    std::vector<StreamInfo> streams_;
    std::string session_id_;
    std::optional<size_t> setup_index_;
    int rtp_channel_ = -1, rtcp_channel_ = -1;
    std::optional<VideoDepacketizer> depacketizer_;
    std::deque<Item> pending_;
    size_t pending_bytes_ = 0;  // of the frames in pending_
    std::deque<std::optional<VideoParams>> changed_params_;  // one per queued frame with changed parameters
    bool params_change_dropped_ = false;  // a frame with changed parameters found no room
    std::optional<VideoParams> no_params_;
    bool playing_ = false;
    std::chrono::steady_clock::duration keepalive_interval_ = std::chrono::seconds(30);
    std::chrono::steady_clock::time_point next_keepalive_{};
    bool keepalive_options_ = false;  // GET_PARAMETER was refused
    int keepalive_cseq_ = -1;
};

// Whether `error` is a request's answer "401 Unauthorized": the server
// rejected the log-in (or asked for one and none was given).
bool rejected_login(const Error& error);

}  // namespace tarvo::rtsp
