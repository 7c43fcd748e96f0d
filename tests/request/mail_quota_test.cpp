// The daily quota through whole request mails: the permission file's keys,
// the gateway's default, the ledger the host names, the refusal and the
// charges each reply carries for the host.
#include "request/mail_quota.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/daily_quota.h"
#include "core/settings.h"
#include "support/file_base_fixture.h"
#include "support/reply_request.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

class MailQuotaTest : public ::testing::Test {
protected:
    MailQuotaTest() {
        host_.configure("gateway", "2:240/77.0");
        dir_.write("c/pub/a.zip", std::string(100, 'a'));
        dir_.write("c/pub/b.zip", std::string(100, 'b'));
    }

    void permissions(const std::string &content) {
        host_.configure("Permission", dir_.write("wexpost.per", content));
    }
    // The host names its ledger, holding `text` (none: no file yet).
    void ledger(const std::optional<std::string> &text) {
        const std::string path = dir_.file("wexpost.quota");
        if (text) dir_.write("wexpost.quota", *text);
        host_.configure("quotaledger", path);
    }
    Delivery direct(const std::string &body) {
        Mail mail;
        mail.body = body;
        return host_.deliver(mail);
    }
    Delivery gateway(const std::string &replyAddress, const std::string &body) {
        Mail mail;
        mail.origin = kGatewayAddress;
        mail.control = gatewayControl(replyAddress, "2:240/77.0 " + std::string(kGatewayName));
        mail.body = body;
        return host_.deliver(mail);
    }
    std::vector<std::string> subjects() const { return host_.area().subjects(); }
    const StoredMessage &last() const { return host_.area().messages.back(); }
    static std::string charge(const std::string &keyAndUse) {
        return "\x01" WEXPOST_CHARGE_CONTROL + std::to_string(today()) + " " + keyAndUse;
    }
    static std::uint32_t today() { return quotaDay(std::time(nullptr)); }
    static bool logged(const Delivery &delivery, const std::string &text) {
        for (const std::string &line : delivery.log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TestHost host_;
    TempDir dir_;
    DriveMap drives_{"c=" + dir_.file("c")};
};

TEST_F(MailQuotaTest, AFilePastTheDailyBytesIsRefusedWholeAcrossMails) {
    permissions("fido=* read=c:\\pub limit=1m dailybytes=150\n");
    ledger(std::nullopt);
    direct("get c:\\pub\\a.zip\r");
    ASSERT_EQ(subjects(), std::vector<std::string>{"c:\\pub\\a.zip"});
    EXPECT_NE(last().control.find(charge("d 2:240/500.1 1 100")), std::string::npos)
        << last().control;

    // The next mail: 100 of 150 bytes are used, the file of 100 is refused.
    const Delivery refused = direct("get c:\\pub\\b.zip\rstatus\r");
    ASSERT_EQ(subjects(), (std::vector<std::string>{"c:\\pub\\a.zip", "Daily quota exceeded!",
                                                    "your status request"}));
    EXPECT_EQ(host_.area().messages[1].text,
              "Your wexpost-request for c:\\pub\\b.zip has been denied!\r\rYou are not allowed "
              "more than 150 bytes of files a day.\rThe day turns at 00:00 UTC; then you may "
              "request again.\rContact wexpost-adm for further questions!\r\r" +
                  kTearLine);
    EXPECT_TRUE(logged(refused,
                       ": c:\\pub\\b.zip -> quota exceeded, 100 bytes (150 bytes of "
                       "files a day)"));
    // That mail counts as one, with nothing sent.
    EXPECT_NE(last().control.find(charge("d 2:240/500.1 1 0")), std::string::npos);
}

TEST_F(MailQuotaTest, TheLedgerCountsAndAMailPastDailyMailsGetsOnlyTheRefusal) {
    permissions("fido=* read=c:\\pub limit=1m dailymails=3\n");
    ledger("wexpost quota\nday " + std::to_string(today()) +
           "\ngeneration 5\nd 2:240/500.1 2 0\nend\n");
    direct("status\r");  // the third mail
    const Delivery refused = direct("status\rget c:\\pub\\a.zip\r");
    ASSERT_EQ(subjects(),
              (std::vector<std::string>{"your status request", "Daily quota exceeded!"}));
    EXPECT_EQ(last().text.rfind("Your wexpost-request has been denied!\r\rYou are not allowed "
                                "more than 3 request mails a day.",
                                0),
              0u);
    EXPECT_EQ(last().control.find(WEXPOST_CHARGE_CONTROL), std::string::npos);
    EXPECT_TRUE(logged(refused, "-> quota exceeded (3 request mails a day)"));

    // The host names the ledger anew after its commit: what it holds counts,
    // and the plug-in's own charges before are in it.
    ledger("wexpost quota\nday " + std::to_string(today()) +
           "\ngeneration 6\nd 2:240/500.1 1 0\nend\n");
    direct("status\r");
    EXPECT_EQ(subjects().back(), "your status request");
    // An older day counts nothing.
    ledger("wexpost quota\nday 20000101\ngeneration 7\nd 2:240/500.1 9 0\nend\n");
    direct("status\r");
    EXPECT_EQ(subjects().back(), "your status request");
}

TEST_F(MailQuotaTest, TheGatewayDefaultHoldsPerReplyAddressAndForTheGatewayInTotal) {
    permissions(
        "rfc=own@example.org read=c:\\pub limit=1m dailybytes=1000\nrfc=* read=c:\\pub limit=1m\n");
    host_.configure("gatewaydailybytes", "250");
    ledger(std::nullopt);
    gateway("one@example.org", "get c:\\pub\\a.zip\rget c:\\pub\\b.zip\rget c:\\pub\\a.zip\r");
    EXPECT_EQ(subjects().size(), 3u);
    EXPECT_EQ(subjects().back(), "Daily quota exceeded!");  // 300 > 250 for the address
    // Another address has its own 250, but the gateway has 50 left in all.
    gateway("two@example.org", "get c:\\pub\\a.zip\r");
    EXPECT_EQ(subjects().back(), "Daily quota exceeded!");
    // Its own line's key counts for the address, the gateway's for the total.
    gateway("own@example.org", "get c:\\pub\\a.zip\r");
    EXPECT_EQ(subjects().back(), "Daily quota exceeded!");
    // Every reply names both keys it counts against.
    EXPECT_NE(host_.area().messages[0].control.find(charge("r one@example.org 1 100")),
              std::string::npos);
    EXPECT_NE(host_.area().messages[0].control.find(charge("g 2:240/77.0 1 100")),
              std::string::npos);
}

TEST_F(MailQuotaTest, WithoutALedgerTheKeysAreIgnoredWithOneLogLine) {
    permissions("fido=* read=c:\\pub limit=1m dailybytes=10 dailymails=0\n");
    const Delivery first = direct("get c:\\pub\\a.zip\r");
    const Delivery second = direct("get c:\\pub\\b.zip\r");
    EXPECT_EQ(subjects(), (std::vector<std::string>{"c:\\pub\\a.zip", "c:\\pub\\b.zip"}));
    EXPECT_EQ(host_.area().messages[0].control.find(WEXPOST_CHARGE_CONTROL), std::string::npos);
    EXPECT_TRUE(logged(first, "the host keeps no daily quota ledger"));
    EXPECT_FALSE(logged(second, "the host keeps no daily quota ledger"));
}

TEST_F(MailQuotaTest, ADamagedLedgerRefusesEveryRequesterUnderAQuotaOnly) {
    permissions(
        "fido=2:240/500.1 read=c:\\pub limit=1m dailymails=100\nfido=* read=c:\\pub limit=1m\n");
    ledger("wexpost quota\nday 1\n");
    direct("get c:\\pub\\a.zip\r");
    EXPECT_EQ(subjects(), std::vector<std::string>{"Daily quota exceeded!"});
    Mail other;
    other.origin = {2, 240, 501, 0};
    other.body = "get c:\\pub\\a.zip\r";
    host_.deliver(other);
    EXPECT_EQ(subjects().back(), "c:\\pub\\a.zip");  // no quota: served
}

}  // namespace
}  // namespace wexpost::testing
