// The push server's client: resends, unusual answers, headers and limits, and the client an
// instance builds from its stored configuration, alive for its requests however early the host
// lets go of the instance.

#include "api/Service.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/AnyTarget.h"
#include "api/ResultDecoding.h"
#include "api/ScriptedServer.h"
#include "api/SubscriberGetTarget.h"
#include "orvanpush/PushSDK.h"
#include "orvanpush/platform/MainQueue.h"
#include "platform/FileSystem.h"
#include "platform/SecKey.h"
#include "sdk/PushSDKState.h"
#include "security/Crypto.h"
#include "support/ChildProcess.h"
#include "support/OneCompletion.h"
#include "support/TestHome.h"
#include "utils/LoggingUtils.h"
#include "utils/logger/log_manager/LogManager.h"
#include "utils/logger/log_manager/LogSettings.h"

namespace orvanpush::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using detail::ApiParameters;
using detail::PushSDKAccess;
using detail::SubscriberGetTarget;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::Not;
using Answer = ScriptedServer::Answer;

detail::Service testService(const std::string& baseAddress,
                            std::optional<std::string> login = "login",
                            std::optional<std::string> password = "password") {
    return detail::Service(baseAddress, std::move(login), std::move(password), "test",
                           std::make_shared<detail::LoggingUtils>("tests", nullptr));
}

detail::AnyTarget<BaseApiResult> baseTarget(detail::ApiParameters parameters) {
    return {.parameters = std::move(parameters),
            .responseConverter = [](const platform::HttpResponse& response) {
                return detail::decodeBaseApiResult(response.body);
            }};
}

/// Sends `target` and waits for its completion; fails the test unless the completion comes
/// exactly once (the request's work is over before the count is checked).
template <typename R>
R sendAndWait(const detail::Service& service, detail::AnyTarget<R> target) {
    OneCompletion<R> answer;
    service.send<R>(std::move(target), answer.completion());
    return answer.wait(20s).value_or(R(ResultKind::error, -1, "no completion"));
}

ApiParameters get(std::string retryCount = "0") {
    return {
        {"path", "/subscriber/get"}, {"httpMethod", "GET"}, {"retryCount", std::move(retryCount)}};
}

const Answer kSuccess = ScriptedServer::status(200, R"({"result":"success"})");

// What a scenario is called, its resend count, how many sends the server sees, the one result
// and the server's script.
using Scenario =
    std::tuple<std::string, std::string, std::size_t, BaseApiResult, std::vector<Answer>>;

TEST(ServiceTest, EachAnswerOrFailureGivesOneResultAfterTheRightNumberOfSends) {
    const auto status = [](int code, std::string body = {}) {
        return ScriptedServer::status(code, std::move(body));
    };
    const auto invalid = [](const char* code) {
        return BaseApiResult(ResultKind::error, 600,
                             std::string("Invalid response with status \"") + code + "\"");
    };
    const BaseApiResult success(ResultKind::success, 0);
    const BaseApiResult notJson(ResultKind::error, 600, "The answer is not valid JSON");
    const auto busy =
        status(503, R"({"result":"error","errorCode":503,"errorDescription":"busy"})");
    const auto notFound = status(404, R"({"result":"error","errorCode":404})");
    const auto redirect = ScriptedServer::status(302, "", {{"Location", "/elsewhere"}});
    const auto drop = ScriptedServer::drop();
    const std::vector<Scenario> scenarios{
        {"5xx thrice, a body last", "2", 3, {ResultKind::error, 503, "busy"}, {status(503), busy}},
        {"5xx thrice without a body", "2", 3, invalid("503"), {status(503)}},
        {"a 5xx, then success", "3", 2, success, {status(600), kSuccess}},
        {"a 404 is an answer", "2", 1, {ResultKind::error, 404}, {notFound}},
        {"a 499 is an answer", "2", 1, invalid("499"), {status(499)}},
        {"a 601 is an answer", "2", 1, invalid("601"), {status(601)}},
        {"a redirect is an answer", "2", 1, invalid("302"), {redirect}},
        {"dropped twice, then success", "2", 3, success, {drop, drop, kSuccess}},
        {"an empty body is no data", "2", 1, invalid("200"), {status(200)}},
        {"a body that is not JSON", "2", 1, notJson, {status(200, "<html>hi</html>")}}};
    for (const auto& [name, retryCount, sends, expected, script] : scenarios) {
        SCOPED_TRACE(name);
        ScriptedServer server(script);
        EXPECT_EQ(sendAndWait(testService(server.baseAddress()), baseTarget(get(retryCount))),
                  expected);
        EXPECT_EQ(server.requests().size(), sends);
    }

    // Nothing listens on the port just released.
    const auto closedAddress = ScriptedServer({kSuccess}).baseAddress();
    auto refused = sendAndWait(testService(closedAddress), baseTarget(get("1")));
    EXPECT_EQ(refused.getErrorCode(), 600);
    EXPECT_THAT(refused.getErrorDescription().value_or(""), HasSubstr("onnect"));
}

TEST(ServiceTest, SendsTheSessionAndRequestHeadersButNoExpectOrCookie) {
    // The first answer sets a cookie that a later request of the same session must not carry.
    ScriptedServer server(
        {ScriptedServer::status(200, R"({"result":"success"})", {{"Set-Cookie", "s=abc; Path=/"}}),
         kSuccess});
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
    EXPECT_THAT(post.values("X-Empty"), ElementsAre(""));
    EXPECT_THAT(post.values("Content-Type"), ElementsAre("text/plain"));
    EXPECT_THAT(post.values("Expect"), IsEmpty());
    EXPECT_THAT(requests[1].values("Cookie"), IsEmpty());

    EXPECT_EQ(requests[2].header("Content-Type"), "application/json; charset=utf-8; version=test;");
    EXPECT_THAT(requests[2].values("Authorization"), IsEmpty());
}

// A request that cannot be built completes before send returns, on the calling thread, and
// sends nothing; the others complete on the callback pool, which survives what they throw.
TEST(ServiceTest, OnlyRequestsThatCannotBeBuiltCompleteOnTheCallingThread) {
    ScriptedServer server({kSuccess});
    auto service = testService(server.baseAddress());
    auto noMethod = get();
    noMethod.erase("httpMethod");
    std::optional<BaseApiResult> result;
    std::thread::id thread;
    service.send<BaseApiResult>(baseTarget(noMethod), [&](BaseApiResult r) {
        result = r;
        thread = std::this_thread::get_id();
    });
    EXPECT_EQ(result, BaseApiResult(ResultKind::error, 600,
                                    "Internal framework error: httpMethod not specified"));
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(server.requests().empty());

    Event thrown;
    service.send<BaseApiResult>(baseTarget(get()), [&](BaseApiResult) {
        thrown.notify();
        throw std::runtime_error("a host completion fails");
    });
    ASSERT_TRUE(thrown.wait());
    OneCompletion<BaseApiResult> answer;
    service.send<BaseApiResult>(baseTarget(get()), answer.completion());
    EXPECT_EQ(answer.wait(), BaseApiResult(ResultKind::success, 0));
    EXPECT_NE(answer.thread(), std::this_thread::get_id());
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

const Answer kEmptyList = ScriptedServer::status(200, "[]");

std::shared_ptr<PushSDK> instanceFor(const std::string& identifier, int port,
                                     std::optional<std::string> context = std::nullopt,
                                     const std::string& password = "password") {
    PushSDK::createInstance(identifier, ServerParams{"http", "127.0.0.1", port, context}, "login",
                            password, std::nullopt, true);
    return PushSDK::getInstance(identifier);
}

SubscriberGetTarget subscriberGet() {
    return {{.retryCount = 0, .address = "d.c", .requestAddress = "d.c", .signature = "S"}};
}

// Only the generated request id travels, whatever the manager names "rid".
TEST(InstanceServiceTest, IsBuiltFromTheStoredConfigurationAndSendsTheManagersHeaders) {
    ScriptedServer server({kEmptyList});
    instanceFor("configured", server.port(), "/api/");
    auto sdk = PushSDK::getInstance(
        "configured",
        std::make_shared<HostHeaders>(HostHeaders::Headers{
            {"RID", "host-1"}, {"Rid", "host-2"}, {"X-Tenant", "shop"}, {"X-Empty", ""}}));
    const auto& state = PushSDKAccess::state(*sdk);
    const auto& service = state->apiService;
    EXPECT_EQ(service.baseAddress(), server.baseAddress() + "/api");
    EXPECT_EQ(service.apiVersion(), "test");
    EXPECT_EQ(service.defaultTimeout(), 30s);
    {
        ScopedPlatformConfig extension(
            [](auto& config) { config.bundlePath = "/apps/Host.app/PlugIns/Service.appex"; });
        EXPECT_EQ(testService("http://h").defaultTimeout(), 9s);
    }
    auto target = subscriberGet();
    target.value.headers = state->getHeaders("subscriber/get");
    EXPECT_THAT(target.value.headers, ElementsAre(Key("X-Empty"), Key("X-Tenant"), Key("rid")));
    auto result = sendAndWait(service, detail::AnyTarget<SubscriberGetResult>::from(target));
    EXPECT_EQ(result.getResultKind(), ResultKind::success);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.target.substr(0, 20), "/api/subscriber/get?");
    EXPECT_EQ(request.header("Authorization"), "Basic bG9naW46cGFzc3dvcmQ=");
    EXPECT_EQ(request.values("rid").size(), 1u);
    EXPECT_EQ(request.header("X-Tenant"), "shop");
}

TEST(InstanceServiceTest, ACompletionArrivesAfterTheHostDroppedTheInstance) {
    ScriptedServer server({ScriptedServer::status(200, "[]", {}, 1s)});
    auto sdk = instanceFor("dropped", server.port());
    OneCompletion<SubscriberGetResult> answer;
    PushSDKAccess::state(*sdk)->apiService.send(subscriberGet(), answer.completion());
    std::weak_ptr<detail::PushSDKState> state = PushSDKAccess::state(*sdk);
    sdk.reset();
    EXPECT_TRUE(state.expired());
    EXPECT_FALSE(PushSDK::waitForOutstandingWork(100ms));
    EXPECT_TRUE(PushSDK::waitForOutstandingWork(10s));
    // The work ends only once the completion has run.
    const auto result = answer.wait(0ms).value_or(SubscriberGetResult(ResultKind::error, -1));
    EXPECT_EQ(result.getResultKind(), ResultKind::success);
}

TEST(InstanceServiceTest, CredentialsSignaturesAndKeysNeverReachTheLog) {
    ScriptedServer server({kEmptyList});
    auto sdk = instanceFor("secrets", server.port(), std::nullopt, "secret-password");
    detail::LogSettings::setLogLevel("trace");
    detail::generateKeyPair("secrets", "secrets.public", "secrets.private",
                            platform::kSecAttrKeyTypeRSA, 1024);
    const std::string publicKey = detail::getPublicKeyString(
        "secrets", "secrets.public", "secrets.private", platform::kSecAttrKeyTypeRSA, 1024);
    auto target = subscriberGet();
    target.value.signature =
        detail::signString("secrets", "secrets.private",
                           platform::kSecKeyAlgorithmRSASignatureMessagePKCS1v15SHA1, "d.cd.c");
    target.value.headers = {{"X-Token", "header\r\nsecret"}};
    sendAndWait(PushSDKAccess::state(*sdk)->apiService,
                detail::AnyTarget<SubscriberGetResult>::from(target));
    target.value.headers.clear();
    sendAndWait(PushSDKAccess::state(*sdk)->apiService,
                detail::AnyTarget<SubscriberGetResult>::from(target));
    detail::LogSettings::setLogLevel(detail::LogSettings::defaultLogLevel);

    std::string logs;
    for (const auto& file : detail::LogManager::getLogFiles()) {
        logs += platform::FileSystem::readFile(file).value_or("");
    }
    EXPECT_THAT(logs, HasSubstr("Generating Key Pair successfully completed"));
    for (const std::string& secret :
         {"secret-password"s, "bG9naW46c2VjcmV0"s, "Basic "s, target.value.signature,
          publicKey.substr(40, 40), "header"s}) {
        EXPECT_THAT(logs, Not(HasSubstr(secret))) << secret;
    }
}

// Starts requests the server never answers and ends the process at once, while another thread
// posts to the main queue without end, as a transfer that completes during the exit does.
TEST(InstanceServiceTest, DISABLED_ExitWithARequestInFlight) {
    auto sdk = instanceFor("exiting", std::atoi(std::getenv("ORVANPUSH_TEST_PORT")));
    for (int i = 0; i < 3; ++i) {
        PushSDKAccess::state(*sdk)->apiService.send(subscriberGet(),
                                                    [](SubscriberGetResult) { std::abort(); });
    }
    EXPECT_FALSE(PushSDK::waitForOutstandingWork(200ms));
    static std::atomic<bool> posted{false};  // trivially destroyed: tasks may run at exit
    std::thread([] {
        for (;;) {
            platform::MainQueue::async([] { posted = true; });
        }
    }).detach();
    while (!posted) {
    }
    reportToParent("sent");
}

TEST(InstanceServiceTest, AProcessExitingWithWorkInFlightExitsCleanly) {
    ScriptedServer silent({ScriptedServer::silence()});
    auto child = runChildTest("InstanceServiceTest.DISABLED_ExitWithARequestInFlight",
                              {"ORVANPUSH_TEST_PORT=" + std::to_string(silent.port())});
    EXPECT_EQ(child.reported, "sent");
    EXPECT_EQ(child.exitCode, 0);
}

}  // namespace
}  // namespace orvanpush::testing
