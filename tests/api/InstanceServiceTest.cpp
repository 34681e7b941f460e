// The instance's push-server client: built from the stored configuration, and alive for its
// requests however early the host lets go of the instance.

#include <atomic>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/ApiTestSupport.h"
#include "api/ScriptedServer.h"
#include "api/SubscriberGetTarget.h"
#include "orvanpush/PushSDK.h"
#include "platform/FileSystem.h"
#include "platform/SecKey.h"
#include "sdk/PushSDKState.h"
#include "security/Crypto.h"
#include "utils/logger/log_manager/LogManager.h"
#include "utils/logger/log_manager/LogSettings.h"

namespace orvanpush::testing {
namespace {

using namespace std::chrono_literals;
using detail::PushSDKAccess;
using detail::SubscriberGetTarget;

const std::string kSuccessList = "[]";

std::shared_ptr<PushSDK> instanceFor(const std::string& identifier, int port,
                                     std::optional<std::string> context = std::nullopt) {
    PushSDK::createInstance(identifier, ServerParams{"http", "127.0.0.1", port, context}, "login",
                            "password", std::nullopt, true);
    return PushSDK::getInstance(identifier);
}

SubscriberGetTarget subscriberGet() {
    return {{.retryCount = 0, .address = "d.c", .requestAddress = "d.c", .signature = "S"}};
}

class FixedHeaders : public HttpRequestAdditionalHeaderManager {
  public:
    std::map<std::string, std::string> getAdditionalHeaders(const std::string&) override {
        return {{"RID", "host-1"}, {"Rid", "host-2"}, {"X-Tenant", "shop"}, {"X-Empty", ""}};
    }
};

// Only the generated request id travels, whatever the manager names "rid".
TEST(InstanceServiceTest, IsBuiltFromTheStoredConfigurationAndSendsTheManagersHeaders) {
    ScriptedServer server({ScriptedServer::status(200, kSuccessList)});
    instanceFor("configured", server.port(), "/api/");
    auto sdk = PushSDK::getInstance("configured", std::make_shared<FixedHeaders>());
    const auto& state = PushSDKAccess::state(*sdk);
    const auto& service = state->apiService;
    EXPECT_EQ(service.baseAddress(), server.baseAddress() + "/api");
    EXPECT_EQ(service.apiVersion(), "test");
    EXPECT_EQ(service.defaultTimeout(), 30s);
    auto target = subscriberGet();
    target.value.headers = state->getHeaders("subscriber/get");
    EXPECT_THAT(target.value.headers,
                ::testing::ElementsAre(::testing::Key("X-Empty"), ::testing::Key("X-Tenant"),
                                       ::testing::Key("rid")));
    auto result = sendAndWait(service, detail::AnyTarget<SubscriberGetResult>::from(target));
    EXPECT_EQ(result.getResultKind(), ResultKind::success);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.target.substr(0, 20), "/api/subscriber/get?");
    EXPECT_EQ(request.header("Authorization"), "Basic bG9naW46cGFzc3dvcmQ=");
    EXPECT_EQ(request.headerCount("rid"), 1u);
    EXPECT_THAT(*request.header("rid"),
                ::testing::MatchesRegex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"));
    EXPECT_EQ(request.header("X-Tenant"), "shop");
    EXPECT_EQ(request.header("X-Empty"), "");
}

TEST(InstanceServiceTest, ACompletionArrivesAfterTheHostDroppedTheInstance) {
    ScriptedServer server({ScriptedServer::status(200, kSuccessList, {}, 1s)});
    auto sdk = instanceFor("dropped", server.port());
    Event done;
    std::atomic<int> calls{0};
    PushSDKAccess::state(*sdk)->apiService.send(subscriberGet(), [&](SubscriberGetResult result) {
        EXPECT_EQ(result.getResultKind(), ResultKind::success);
        ++calls;
        done.notify();
    });
    std::weak_ptr<detail::PushSDKState> state = PushSDKAccess::state(*sdk);
    sdk.reset();
    EXPECT_TRUE(state.expired());
    EXPECT_FALSE(PushSDK::waitForOutstandingWork(100ms));
    EXPECT_TRUE(PushSDK::waitForOutstandingWork(10s));
    // The work ends only once the completion has run.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(done.wait(0ms));
}

TEST(InstanceServiceTest, CredentialsSignaturesAndKeysNeverReachTheLog) {
    ScriptedServer server({ScriptedServer::status(200, kSuccessList)});
    PushSDK::createInstance("secrets",
                            ServerParams{"http", "127.0.0.1", server.port(), std::nullopt},
                            "secret-login", "secret-password", std::nullopt, true);
    auto sdk = PushSDK::getInstance("secrets");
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
    EXPECT_THAT(logs, ::testing::HasSubstr("Generating Key Pair successfully completed"));
    for (const std::string& secret :
         {std::string("secret-password"), std::string("c2VjcmV0LWxvZ2lu"), std::string("Basic "),
          target.value.signature, publicKey.substr(40, 40), std::string("header")}) {
        EXPECT_THAT(logs, ::testing::Not(::testing::HasSubstr(secret))) << secret;
    }
}

// Starts a request the server never answers and ends the process at once.
TEST(InstanceServiceTest, DISABLED_ExitWithARequestInFlight) {
    const int port = std::atoi(std::getenv("ORVANPUSH_TEST_PORT"));
    auto sdk = instanceFor("exiting", port);
    Event sent;
    for (int i = 0; i < 3; ++i) {
        PushSDKAccess::state(*sdk)->apiService.send(subscriberGet(),
                                                    [](SubscriberGetResult) { std::abort(); });
    }
    EXPECT_FALSE(PushSDK::waitForOutstandingWork(200ms));
    reportToParent("sent");
}

TEST(InstanceServiceTest, AProcessExitingWithRequestsInFlightExitsCleanly) {
    ScriptedServer silent({ScriptedServer::silence()});
    auto child = runChildTest("InstanceServiceTest.DISABLED_ExitWithARequestInFlight",
                              {"ORVANPUSH_TEST_PORT=" + std::to_string(silent.port())});
    EXPECT_EQ(child.reported, "sent");
    EXPECT_EQ(child.exitCode, 0);
}

}  // namespace
}  // namespace orvanpush::testing
