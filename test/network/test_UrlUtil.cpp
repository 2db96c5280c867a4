#include "UrlUtil.h"

#include "LogCapture.h"
#include "TestEnvironment.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

using namespace tessarovin;

Q_DECLARE_METATYPE(UrlQueryRequest)

namespace
{

// A reply that carries only its request and the redirect attribute a server would have set.
class RedirectReply
	: public QNetworkReply
{
	Q_OBJECT

	public:
		RedirectReply(const QUrl& pRequestUrl, const QVariant& pTarget)
		{
			setRequest(QNetworkRequest(pRequestUrl));
			setUrl(pRequestUrl);
			if (pTarget.isValid())
			{
				setAttribute(QNetworkRequest::RedirectionTargetAttribute, pTarget);
			}
		}


		void abort() override
		{
		}

	protected:
		qint64 readData(char*, qint64) override
		{
			return -1;
		}


};


} // namespace


class test_UrlUtil
	: public QObject
{
	Q_OBJECT

	private Q_SLOTS:
		void urlQueryRequest()
		{
			QCOMPARE(Enum<UrlQueryRequest>::allValues(), QList<UrlQueryRequest>({UrlQueryRequest::UNKNOWN, UrlQueryRequest::SHOWUI, UrlQueryRequest::STATUS, UrlQueryRequest::TCTOKENURL}));
			QCOMPARE(QString(Enum<UrlQueryRequest>::getName(UrlQueryRequest::SHOWUI)), QStringLiteral("SHOWUI"));

			LogCapture log;
			QVERIFY(QString(Enum<UrlQueryRequest>::getName(static_cast<UrlQueryRequest>(0x2a))).isEmpty());
			QVERIFY(log.contains(QStringLiteral("CRITICAL CONVERSION MISMATCH: UNKNOWN 0x2a")));
		}


		void getRequest_data()
		{
			QTest::addColumn<QString>("query");
			QTest::addColumn<UrlQueryRequest>("request");
			QTest::addColumn<QString>("value");

			QTest::newRow("empty") << QString() << UrlQueryRequest::UNKNOWN << QString();
			QTest::newRow("only unrecognised") << QStringLiteral("foo=bar&baz") << UrlQueryRequest::UNKNOWN << QString();
			QTest::newRow("item named unknown") << QStringLiteral("unknown=1&UNKNOWN=2") << UrlQueryRequest::UNKNOWN << QString();
			QTest::newRow("item named by number") << QStringLiteral("2=json") << UrlQueryRequest::UNKNOWN << QString();
			QTest::newRow("tcTokenURL") << QStringLiteral("tcTokenURL=https://service.example/token") << UrlQueryRequest::TCTOKENURL << QStringLiteral("https://service.example/token");
			QTest::newRow("TCTOKENURL") << QStringLiteral("TCTOKENURL=a") << UrlQueryRequest::TCTOKENURL << QStringLiteral("a");
			QTest::newRow("ShowUI with value") << QStringLiteral("ShowUI=UPDATE") << UrlQueryRequest::SHOWUI << QStringLiteral("UPDATE");
			QTest::newRow("showui without value") << QStringLiteral("showui") << UrlQueryRequest::SHOWUI << QString();
			QTest::newRow("Status") << QStringLiteral("Status") << UrlQueryRequest::STATUS << QString();
			QTest::newRow("sTaTuS=json") << QStringLiteral("sTaTuS=json") << UrlQueryRequest::STATUS << QStringLiteral("json");
			QTest::newRow("unrecognised items skipped") << QStringLiteral("a=1&unknown=2&Status=json&ShowUI") << UrlQueryRequest::STATUS << QStringLiteral("json");
			QTest::newRow("tcTokenURL before ShowUI") << QStringLiteral("tcTokenURL=a&ShowUI=b") << UrlQueryRequest::TCTOKENURL << QStringLiteral("a");
			QTest::newRow("ShowUI before tcTokenURL") << QStringLiteral("ShowUI=b&tcTokenURL=a") << UrlQueryRequest::SHOWUI << QStringLiteral("b");
			QTest::newRow("same item twice") << QStringLiteral("Status=json&Status=plain") << UrlQueryRequest::STATUS << QStringLiteral("json");
			QTest::newRow("name must match whole") << QStringLiteral("StatusX=1&XShowUI&tcTokenURL2=x") << UrlQueryRequest::UNKNOWN << QString();
			QTest::newRow("encoded name") << QStringLiteral("Show%55I=x") << UrlQueryRequest::SHOWUI << QStringLiteral("x");
			QTest::newRow("value with blank") << QStringLiteral("ShowUI=a%20b+c") << UrlQueryRequest::SHOWUI << QStringLiteral("a b+c");
		}


		void getRequest()
		{
			QFETCH(QString, query);
			QFETCH(UrlQueryRequest, request);
			QFETCH(QString, value);

			const auto url = QUrl(QStringLiteral("http://127.0.0.1:24727/eID-Client?") + query);
			const auto [gotRequest, gotValue] = UrlUtil::getRequest(QUrlQuery(url));
			QCOMPARE(gotRequest, request);
			QCOMPARE(gotValue, value);
		}


		void origin_data()
		{
			QTest::addColumn<QUrl>("url");
			QTest::addColumn<QUrl>("origin");

			QTest::newRow("https default port") << QUrl("https://www.example.org/path?query=1#fragment") << QUrl("https://www.example.org:443");
			QTest::newRow("https explicit 443") << QUrl("https://www.example.org:443/") << QUrl("https://www.example.org:443");
			QTest::newRow("https other port") << QUrl("https://www.example.org:8443/a") << QUrl("https://www.example.org:8443");
			QTest::newRow("http default port") << QUrl("http://example.org") << QUrl("http://example.org:80");
			QTest::newRow("user info dropped") << QUrl("https://user:secret@example.org/") << QUrl("https://example.org:443");
			QTest::newRow("upper-case host") << QUrl("https://EXAMPLE.org/") << QUrl("https://example.org:443");
			QTest::newRow("ftp without port") << QUrl("ftp://example.org/file") << QUrl("ftp://example.org");
			QTest::newRow("ftp with port") << QUrl("ftp://example.org:21/file") << QUrl("ftp://example.org:21");
			QTest::newRow("upper-case scheme is lowered by QUrl") << QUrl("HTTPS://example.org/") << QUrl("https://example.org:443");
			QTest::newRow("ipv6 host") << QUrl("https://[::1]:24727/eID-Client") << QUrl("https://[::1]:24727");
			QTest::newRow("percent-encoded host") << QUrl("https://b%C3%BCcher.example/") << QUrl(QStringLiteral("https://bücher.example:443"));
		}


		void origin()
		{
			QFETCH(QUrl, url);
			QFETCH(QUrl, origin);

			const LogCapture capture;
			const auto result = UrlUtil::getUrlOrigin(url);
			QCOMPARE(result, origin);
			QCOMPARE(result.path(), QString());
			QVERIFY(!result.hasQuery());
			QVERIFY(!result.hasFragment());
			QVERIFY(result.userInfo().isEmpty());
			QVERIFY(capture.contains(QStringLiteral("Normalized URL from")));
		}


		void sameOrigin_data()
		{
			QTest::addColumn<QUrl>("url1");
			QTest::addColumn<QUrl>("url2");
			QTest::addColumn<bool>("same");

			QTest::newRow(":443 equals none") << QUrl("https://example.org:443/a") << QUrl("https://example.org/b") << true;
			QTest::newRow(":80 equals none") << QUrl("http://example.org:80") << QUrl("http://example.org/") << true;
			QTest::newRow("http vs https") << QUrl("http://example.org/") << QUrl("https://example.org/") << false;
			QTest::newRow("http on 443 vs https") << QUrl("http://example.org:443/") << QUrl("https://example.org/") << false;
			QTest::newRow("subdomain") << QUrl("https://www.example.org/") << QUrl("https://example.org/") << false;
			QTest::newRow("path and query ignored") << QUrl("https://example.org/one?x=1") << QUrl("https://example.org/two/three?y=2#z") << true;
			QTest::newRow("other port") << QUrl("https://example.org:8443/") << QUrl("https://example.org/") << false;
			QTest::newRow("host case") << QUrl("https://Example.ORG/") << QUrl("https://example.org/") << true;
			QTest::newRow("user info ignored") << QUrl("https://user@example.org/") << QUrl("https://example.org/") << true;
		}


		void sameOrigin()
		{
			QFETCH(QUrl, url1);
			QFETCH(QUrl, url2);
			QFETCH(bool, same);

			const LogCapture capture;
			QCOMPARE(UrlUtil::isMatchingSameOriginPolicy(url1, url2), same);
			QCOMPARE(UrlUtil::isMatchingSameOriginPolicy(url2, url1), same);
			QVERIFY(capture.contains(QStringLiteral("SOP-Check(")));
			QVERIFY(capture.contains(same ? QStringLiteral(")=true") : QStringLiteral(")=false")));
		}


		void redirect_data()
		{
			QTest::addColumn<QUrl>("requestUrl");
			QTest::addColumn<QVariant>("target");
			QTest::addColumn<QUrl>("expected");

			const QUrl request("https://example.org/dir/page?x=1");
			QTest::newRow("no attribute") << request << QVariant() << QUrl();
			QTest::newRow("absolute") << request << QVariant(QUrl("https://other.example/next")) << QUrl("https://other.example/next");
			QTest::newRow("absolute http stays") << request << QVariant(QUrl("http://other.example/")) << QUrl("http://other.example/");
			QTest::newRow("absolute path") << request << QVariant(QUrl("/refresh?ResultMajor=ok")) << QUrl("https://example.org/refresh?ResultMajor=ok");
			QTest::newRow("relative path") << request << QVariant(QUrl("next")) << QUrl("https://example.org/dir/next");
			QTest::newRow("parent path") << request << QVariant(QUrl("../up")) << QUrl("https://example.org/up");
			QTest::newRow("scheme-relative") << request << QVariant(QUrl("//cdn.example/x")) << QUrl("https://cdn.example/x");
			QTest::newRow("query only") << request << QVariant(QUrl("?y=2")) << QUrl("https://example.org/dir/page?y=2");
			QTest::newRow("empty") << request << QVariant(QUrl()) << QUrl();
		}


		void redirect()
		{
			QFETCH(QUrl, requestUrl);
			QFETCH(QVariant, target);
			QFETCH(QUrl, expected);

			const QSharedPointer<QNetworkReply> reply(new RedirectReply(requestUrl, target));
			QCOMPARE(UrlUtil::getRedirectUrl(reply), expected);
		}


		void redirectInvalidTargetUnchanged()
		{
			const QUrl invalid(QStringLiteral("http://exa mple.org:99999"), QUrl::StrictMode);
			QVERIFY(!invalid.isValid());
			const QSharedPointer<QNetworkReply> reply(new RedirectReply(QUrl("https://example.org/"), invalid));
			const auto result = UrlUtil::getRedirectUrl(reply);
			QVERIFY(!result.isValid());
		}


};

KENDRAWELL_TEST_MAIN(test_UrlUtil)
#include "test_UrlUtil.moc"
