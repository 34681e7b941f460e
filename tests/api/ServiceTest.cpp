#include "api/Service.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/ApiTestSupport.h"
#include "api/ScriptedServer.h"
#include "orvanpush/platform/PlatformConfig.h"

namespace orvanpush::testing {
namespace {

using namespace std::chrono_literals;
using detail::ApiParameters;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Answer = ScriptedServer::Answer;

ApiParameters get(std::string retryCount = "0") {
    return {
        {"path", "/subscriber/get"}, {"httpMethod", "GET"}, {"retryCount", std::move(retryCount)}};
}

const Answer kSuccess = ScriptedServer::status(200, R"({"result":"success"})");

struct Scenario {
    std::string name;
    std::string retryCount;
    std::size_t sends;
    BaseApiResult expected;
    std::vector<Answer> script;
};

TEST(ServiceTest, UnusualAnswersGiveOneResultAfterTheRightNumberOfSends) {
    const auto status = [](int code, std::string body = {}) {
        return ScriptedServer::status(code, std::move(body));
    };
    const auto invalid = [](const char* code) {
        return BaseApiResult(ResultKind::error, 600,
                             std::string("Invalid response with status \"") + code + "\"");
    };
    const BaseApiResult success(ResultKind::success, 0);
    const std::vector<Scenario> scenarios{
        {"5xx three times, the last with a body",
         "2",
         3,
         {ResultKind::error, 503, "busy"},
         {status(503), status(500),
          status(503, R"({"result":"error","errorCode":503,"errorDescription":"busy"})")}},
        {"5xx three times without a body", "2", 3, invalid("503"), {status(503)}},
        {"a 5xx, then success", "3", 2, success, {status(600), kSuccess}},
        {"a 404 is an answer",
         "2",
         1,
         {ResultKind::error, 404},
         {status(404, R"({"result":"error","errorCode":404})")}},
        {"a redirect is an answer",
         "2",
         1,
         invalid("302"),
         {ScriptedServer::status(302, "", {{"Location", "/elsewhere"}})}},
        {"dropped twice, then success",
         "2",
         3,
         success,
         {ScriptedServer::drop(), ScriptedServer::drop(), kSuccess}},
        {"an empty body is no data", "2", 1, invalid("200"), {status(200)}},
        {"a body that is not JSON",
         "2",
         1,
         {ResultKind::error, 600, "The answer is not valid JSON"},
         {status(200, "<html>hi</html>")}}};
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        ScriptedServer server(scenario.script);
        auto result =
            sendAndWait(testService(server.baseAddress()), baseTarget(get(scenario.retryCount)));
        EXPECT_EQ(result, scenario.expected);
        EXPECT_EQ(server.requests().size(), scenario.sends);
    }
}

TEST(ServiceTest, FailuresWithoutAnAnswerCarryTheirDescription) {
    // A dropped connection with no resends left.
    ScriptedServer dropping({ScriptedServer::drop()});
    auto dropped = sendAndWait(testService(dropping.baseAddress()), baseTarget(get()));
    EXPECT_EQ(dropped.getErrorCode(), 600);
    EXPECT_THAT(dropped.getErrorDescription().value_or(""), Not(IsEmpty()));
    EXPECT_EQ(dropping.requests().size(), 1u);

    // Nothing listens on a port just released.
    std::string closedAddress;
    {
        ScriptedServer gone({ScriptedServer::drop()});
        closedAddress = gone.baseAddress();
    }
    auto refused = sendAndWait(testService(closedAddress), baseTarget(get("1")));
    EXPECT_EQ(refused.getErrorCode(), 600);
    EXPECT_THAT(refused.getErrorDescription().value_or(""), HasSubstr("onnect"));
}

TEST(ServiceTest, SendsTheSessionAndRequestHeadersButNoExpectOrCookie) {
    // The first answer sets a cookie that a later request of the same session must not carry.
    ScriptedServer server({ScriptedServer::status(200, R"({"result":"success"})",
                                                  {{"Set-Cookie", "session=abc; Path=/"}}),
                           ScriptedServer::status(200, R"({"result":"success"})")});
    // Over 1 MiB: the size from which libcurl would ask "Expect: 100-continue" on its own.
    const std::string body((1 << 20) + 1, 'x');
    auto parameters = get();
    parameters["httpMethod"] = "POST";
    parameters["body"] = body;
    parameters["h.rid"] = "0F8E";
    parameters["h.X-Empty"] = "";
    parameters["h.content-type"] = "text/plain";
    const auto service = testService(server.baseAddress() + "///", "user", "pässword");
    sendAndWait(service, baseTarget(parameters));
    sendAndWait(service, baseTarget(get()));
    sendAndWait(testService(server.baseAddress(), "user", std::nullopt), baseTarget(get()));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const auto& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/subscriber/get");
    EXPECT_EQ(post.body, body);
    EXPECT_EQ(post.header("Authorization"), "Basic dXNlcjpww6Rzc3dvcmQ=");
    EXPECT_EQ(post.header("rid"), "0F8E");
    // Sent, not dropped, though empty; a request entry replaces the session's in any case.
    EXPECT_EQ(post.header("X-Empty"), "");
    EXPECT_EQ(post.headerCount("X-Empty"), 1u);
    EXPECT_EQ(post.headerCount("Content-Type"), 1u);
    EXPECT_EQ(post.header("Content-Type"), "text/plain");
    EXPECT_EQ(post.headerCount("Expect"), 0u);
    EXPECT_EQ(requests[1].headerCount("Cookie"), 0u);

    const auto& bare = requests[2];
    EXPECT_EQ(bare.header("Content-Type"), "application/json; charset=utf-8; version=test;");
    EXPECT_EQ(bare.headerCount("Authorization"), 0u);
}

TEST(ServiceTest, BuildingFailuresCompleteOnTheCallingThreadBeforeSending) {
    ScriptedServer server({ScriptedServer::status(200, R"({"result":"success"})")});
    auto service = testService(server.baseAddress());
    auto injected = get();
    injected["h.X-Token"] = "secret\r\nX-Evil: 1";
    auto noMethod = get();
    noMethod.erase("httpMethod");
    for (const auto& [parameters, text] : std::vector<std::pair<ApiParameters, std::string>>{
             {injected, "Internal framework error: invalid value of header \"X-Token\""},
             {noMethod, "Internal framework error: httpMethod not specified"}}) {
        std::optional<BaseApiResult> result;
        std::thread::id thread;
        service.send<BaseApiResult>(baseTarget(parameters), [&](BaseApiResult r) {
            result = r;
            thread = std::this_thread::get_id();
        });
        // Delivered before send returned, on this thread.
        EXPECT_EQ(result, BaseApiResult(ResultKind::error, 600, text));
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ServiceTest, CompletionsRunOnTheCallbackPoolWhichSurvivesWhatTheyThrow) {
    ScriptedServer server({ScriptedServer::status(200, R"({"result":"success"})")});
    auto service = testService(server.baseAddress());
    Event thrown;
    service.send<BaseApiResult>(baseTarget(get()), [&](BaseApiResult) {
        thrown.notify();
        throw std::runtime_error("a host completion fails");
    });
    ASSERT_TRUE(thrown.wait());
    std::thread::id completionThread;
    Event done;
    service.send<BaseApiResult>(baseTarget(get()), [&](BaseApiResult) {
        completionThread = std::this_thread::get_id();
        done.notify();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_NE(completionThread, std::this_thread::get_id());
    EXPECT_TRUE(platform::OutstandingWork::waitUntilDone(10s));
}

TEST(ServiceTest, AnAnswerBeyondTheLimitStopsAndFailsOnceAnnouncedOrNot) {
    ScopedPlatformConfig limited([](auto& config) { config.maxResponseBytes = 64; });
    const std::string fits = R"({"result":"success","pad":")" + std::string(35, 'x') + "\"}";
    ASSERT_EQ(fits.size(), 64u);
    Answer unannounced = ScriptedServer::status(200, fits + std::string(1 << 20, ' '));
    unannounced.lengthUnannounced = true;
    ScriptedServer server(
        {ScriptedServer::status(200, fits), ScriptedServer::status(200, fits + " "), unannounced});
    const auto service = testService(server.baseAddress());
    EXPECT_EQ(sendAndWait(service, baseTarget(get())), BaseApiResult(ResultKind::success, 0));
    const BaseApiResult tooLarge(ResultKind::error, 600, "response too large");
    EXPECT_EQ(sendAndWait(service, baseTarget(get())), tooLarge);
    EXPECT_EQ(sendAndWait(service, baseTarget(get("2"))), tooLarge);
    EXPECT_EQ(server.requests().size(), 5u);
}

// A meaningless timeout means the default, in the extension 9 seconds: a silent server still
// ends the request, though not at once.
TEST(ServiceTest, AMeaninglessTimeoutMeansTheDefaultSoASilentServerStillCompletes) {
    ScriptedServer silent({ScriptedServer::silence()});
    ScopedPlatformConfig extension(
        [](auto& config) { config.bundlePath = "/apps/Host.app/PlugIns/Service.appex"; });
    auto service = testService(silent.baseAddress());
    EXPECT_EQ(service.defaultTimeout(), 9s);
    auto parameters = get();
    parameters["timeout"] = "nan";
    const auto started = std::chrono::steady_clock::now();
    const auto result = sendAndWait(service, baseTarget(parameters), 30s);
    EXPECT_EQ(result.getErrorCode(), 600);
    EXPECT_THAT(result.getErrorDescription().value_or(""), HasSubstr("imeout"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 8s);
}

}  // namespace
}  // namespace orvanpush::testing
