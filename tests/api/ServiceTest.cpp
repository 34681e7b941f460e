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

const std::string kServerError = R"({"result":"error","errorCode":503,"errorDescription":"busy"})";

struct Scenario {
    std::string name;
    std::vector<Answer> script;
    std::string retryCount;
    BaseApiResult expected;
    std::size_t sends;
};

TEST(ServiceTest, UnusualAnswersGiveOneResultAfterTheRightNumberOfSends) {
    const std::vector<Scenario> scenarios{
        {"5xx three times, the last with a body",
         {ScriptedServer::status(503), ScriptedServer::status(500),
          ScriptedServer::status(503, kServerError)},
         "2",
         {ResultKind::error, 503, "busy"},
         3},
        {"5xx three times without a body",
         {ScriptedServer::status(503)},
         "2",
         {ResultKind::error, 600, "Invalid response with status \"503\""},
         3},
        {"a 5xx, then success",
         {ScriptedServer::status(600), ScriptedServer::status(200, R"({"result":"success"})")},
         "3",
         {ResultKind::success, 0},
         2},
        {"a 404 is an answer",
         {ScriptedServer::status(404, R"({"result":"error","errorCode":404})")},
         "2",
         {ResultKind::error, 404},
         1},
        {"a redirect is an answer",
         {ScriptedServer::status(302, "", {{"Location", "/elsewhere"}})},
         "2",
         {ResultKind::error, 600, "Invalid response with status \"302\""},
         1},
        {"dropped twice, then success",
         {ScriptedServer::drop(), ScriptedServer::drop(),
          ScriptedServer::status(200, R"({"result":"success"})")},
         "2",
         {ResultKind::success, 0},
         3},
        {"an empty body is no data",
         {ScriptedServer::status(200)},
         "2",
         {ResultKind::error, 600, "Invalid response with status \"200\""},
         1},
        {"an error object",
         {ScriptedServer::status(
             200,
             R"({"result":"error","errorCode":104,"errorDescription":"Subscriber not found"})")},
         "0",
         {ResultKind::error, 104, "Subscriber not found"},
         1},
        {"an object without result",
         {ScriptedServer::status(200, R"({"ok":true})")},
         "0",
         {ResultKind::error, 602, "Invalid data in answer: property \"result\" not found"},
         1},
    };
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
    // A dropped connection with no resends left, and a body that is not JSON.
    ScriptedServer dropping({ScriptedServer::drop()});
    auto dropped = sendAndWait(testService(dropping.baseAddress()), baseTarget(get()));
    EXPECT_EQ(dropped.getErrorCode(), 600);
    EXPECT_THAT(dropped.getErrorDescription().value_or(""), Not(IsEmpty()));
    EXPECT_EQ(dropping.requests().size(), 1u);

    ScriptedServer html({ScriptedServer::status(200, "<html>hello</html>")});
    auto notJson = sendAndWait(testService(html.baseAddress()), baseTarget(get()));
    EXPECT_EQ(notJson, BaseApiResult(ResultKind::error, 600, "The answer is not valid JSON"));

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

TEST(ServiceTest, ContentIsTheBodyButAnErrorPageIsNot) {
    const std::string image("\x89PNG\r\n\x1a\n\0\xff", 10);
    ScriptedServer server({ScriptedServer::status(200, image, {{"Content-Type", "image/png"}}),
                           ScriptedServer::status(502, "<html>Bad Gateway</html>"),
                           ScriptedServer::status(200, R"({"no":"result"})")});
    auto service = testService(server.baseAddress());
    auto content = sendAndWait(service, contentTarget(get()));
    EXPECT_EQ(content, ContentDownloadResult(ResultKind::success, 0, std::nullopt,
                                             Bytes(image.begin(), image.end())));
    auto badGateway = sendAndWait(service, contentTarget(get()));
    EXPECT_EQ(badGateway, ContentDownloadResult(ResultKind::error, 600,
                                                "Invalid response with status \"502\""));
    auto object = sendAndWait(service, contentTarget(get()));
    const std::string noResult = R"({"no":"result"})";
    EXPECT_EQ(object.getContent(), Bytes(noResult.begin(), noResult.end()));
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
    EXPECT_THAT(post.headerBlock, HasSubstr("X-Empty:"));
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

TEST(ServiceTest, MeaninglessTimeoutsMeanTheDefaultSoASilentServerStillCompletes) {
    ScriptedServer silent({ScriptedServer::silence()});
    ScopedPlatformConfig extension(
        [](auto& config) { config.bundlePath = "/apps/Host.app/PlugIns/Service.appex"; });
    auto service = testService(silent.baseAddress());
    EXPECT_EQ(service.defaultTimeout(), 9s);
    EXPECT_EQ(testService(silent.baseAddress()).defaultTimeout(), 9s);

    struct Pending {
        Event done;
        std::optional<BaseApiResult> result;
    };
    std::vector<std::unique_ptr<Pending>> pending;
    const auto started = std::chrono::steady_clock::now();
    for (const std::string timeout : {"0", "nan"}) {
        auto parameters = get();
        parameters["timeout"] = timeout;
        auto& slot = pending.emplace_back(std::make_unique<Pending>());
        service.send<BaseApiResult>(baseTarget(parameters), [&slot = *slot](BaseApiResult result) {
            slot.result = result;
            slot.done.notify();
        });
    }
    for (auto& slot : pending) {
        ASSERT_TRUE(slot->done.wait(30s));
        EXPECT_EQ(slot->result->getErrorCode(), 600);
        EXPECT_THAT(slot->result->getErrorDescription().value_or(""), HasSubstr("imeout"));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 8s);
}

}  // namespace
}  // namespace orvanpush::testing
