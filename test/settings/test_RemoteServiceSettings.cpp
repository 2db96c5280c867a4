#include "RemoteServiceSettings.h"

#include "KeyPair.h"
#include "LogCapture.h"
#include "TemporarySettings.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

using namespace tessarovin;

namespace
{

// Small keys keep the tests fast; only the key-size cases use the sizes of the configuration.
constexpr int cKeySize = 1024;

const QDateTime cStoredTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123));


QSharedPointer<X509> toX509(const QSslCertificate& pCertificate)
{
	const QByteArray pem = pCertificate.toPem();
	const OpenSslPtr<BIO, BIO_free> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
	return QSharedPointer<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}


// Qt hands out the RSA structure, not the EVP_PKEY, as its handle.
OpenSslPtr<EVP_PKEY, EVP_PKEY_free> toEvpKey(const QSslKey& pKey)
{
	const QByteArray pem = pKey.toPem();
	const OpenSslPtr<BIO, BIO_free> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
	return OpenSslPtr<EVP_PKEY, EVP_PKEY_free>(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}


bool isSignedBy(const QSslCertificate& pCertificate, const QSslCertificate& pSigner)
{
	const auto certificate = toX509(pCertificate);
	const auto signer = toX509(pSigner);
	const bool verified = X509_verify(certificate.data(), X509_get0_pubkey(signer.data())) == 1;
	ERR_clear_error();
	return verified;
}


// A self-signed certificate of the key that expired yesterday.
QSslCertificate createExpired(const QSslKey& pKey)
{
	const QByteArray keyPem = pKey.toPem();
	const OpenSslPtr<BIO, BIO_free> keyBio(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
	const OpenSslPtr<EVP_PKEY, EVP_PKEY_free> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));

	const OpenSslPtr<X509, X509_free> certificate(X509_new());
	ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
	X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -10 * 86400);
	X509_gmtime_adj(X509_getm_notAfter(certificate.get()), -86400);
	X509_set_pubkey(certificate.get(), key.get());
	X509_NAME* name = X509_get_subject_name(certificate.get());
	X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("expired"), -1, -1, 0);
	X509_set_issuer_name(certificate.get(), name);
	if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
	{
		qFatal("Cannot sign the expired certificate");
	}

	const OpenSslPtr<BIO, BIO_free> out(BIO_new(BIO_s_mem()));
	PEM_write_bio_X509(out.get(), certificate.get());
	char* data = nullptr;
	const long length = BIO_get_mem_data(out.get(), &data);
	return QSslCertificate(QByteArray(data, static_cast<qsizetype>(length)));
}


QByteArray runOpenSsl(const QStringList& pArguments)
{
	QProcess process;
	process.start(QStringLiteral("openssl"), pArguments);
	if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitCode() != 0)
	{
		qFatal("openssl %s failed", qPrintable(pArguments.join(QLatin1Char(' '))));
	}
	return process.readAllStandardOutput();
}


QSharedPointer<QSettings> groupStore()
{
	auto store = AbstractSettings::getStore();
	store->beginGroup(QStringLiteral("remotereader"));
	return store;
}


} // namespace


class test_RemoteServiceSettings
	: public QObject
{
	Q_OBJECT

	private:
		QScopedPointer<TemporarySettings> mTemporarySettings;
		QMap<QString, KeyPair> mPairs;

		[[nodiscard]] QSslCertificate certificate(const QString& pSymbol) const
		{
			return mPairs.value(pSymbol).getCertificate();
		}


		// "A", "B" and "C" stand for the fingerprints of three certificates, anything else for itself.
		[[nodiscard]] QString fingerprintText(const QString& pSymbol) const
		{
			if (mPairs.contains(pSymbol))
			{
				return QString::fromLatin1(RemoteServiceSettings::generateFingerprint(certificate(pSymbol)).toHex());
			}
			return pSymbol;
		}


		void storeRecords(const QStringList& pRecords) const
		{
			QJsonArray array;
			for (const auto& record : pRecords)
			{
				const auto parts = record.split(QLatin1Char(':'));
				array << QJsonObject {
					{QStringLiteral("fingerprint"), fingerprintText(parts.at(0))},
					{QStringLiteral("lastConnected"), cStoredTime.toString(Qt::ISODateWithMs)},
					{QStringLiteral("name"), parts.at(1)}
				};
			}
			groupStore()->setValue(QStringLiteral("trustedRemoteInfo"), QJsonDocument(array).toJson(QJsonDocument::Compact));
		}

	private Q_SLOTS:
		void initTestCase()
		{
			for (const auto& symbol : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
			{
				mPairs.insert(symbol, KeyPair::generate(cKeySize, QByteArray(), QByteArray()));
				QVERIFY(mPairs.value(symbol).isValid());
			}
		}


		void init()
		{
			mTemporarySettings.reset(new TemporarySettings());
		}


		void cleanup()
		{
			mTemporarySettings.reset();
		}


		void defaults()
		{
			const RemoteServiceSettings settings;
			const QString hostName = QSysInfo::machineHostName();
			QCOMPARE(settings.getDefaultDeviceName(), hostName.isEmpty() ? QStringLiteral("Smartphone as card reader (SaC)") : hostName);
			QCOMPARE(settings.getDeviceName(), settings.getDefaultDeviceName());
			QVERIFY(settings.getPinPadMode());
			QVERIFY(!settings.getShowAccessRights());
			QVERIFY(settings.getCertificate().isEmpty());
			QVERIFY(settings.getKey().isNull());
			QVERIFY(settings.getTrustedCertificates().isEmpty());
			QVERIFY(settings.getRemoteInfos().isEmpty());

			const RemoteServiceSettings::RemoteInfo info;
			QVERIFY(info.getFingerprint().isEmpty());
			QVERIFY(info.getName().isEmpty());
			QVERIFY(!info.getLastConnected().isValid());
		}


		void switches()
		{
			RemoteServiceSettings settings;
			settings.setPinPadMode(false);
			settings.setShowAccessRights(true);
			QVERIFY(!settings.getPinPadMode());
			QVERIFY(settings.getShowAccessRights());

			const auto contents = mTemporarySettings->userFileContents();
			QVERIFY(contents.contains("[remotereader]"));
			QVERIFY(contents.contains("pinPadMode=false"));
			QVERIFY(contents.contains("showAccessRights=true"));
		}


		void deviceName_data()
		{
			QTest::addColumn<QString>("name");
			QTest::addColumn<bool>("stored");
			QTest::addColumn<QString>("result");

			const QString hostName = QSysInfo::machineHostName();
			QTest::newRow("trimmed") << QStringLiteral("  Kitchen PC \t") << true << QStringLiteral("Kitchen PC");
			QTest::newRow("empty") << QString() << false << hostName;
			QTest::newRow("blanks") << QStringLiteral("   ") << false << hostName;
			QTest::newRow("host name") << hostName << false << hostName;
			QTest::newRow("host name with blanks") << QStringLiteral(" %1 ").arg(hostName) << false << hostName;
		}


		void deviceName()
		{
			QFETCH(QString, name);
			QFETCH(bool, stored);
			QFETCH(QString, result);

			if (QSysInfo::machineHostName().isEmpty())
			{
				QSKIP("The machine has no host name");
			}

			RemoteServiceSettings settings;
			settings.setDeviceName(QStringLiteral("Old name"));
			QCOMPARE(settings.getDeviceName(), QStringLiteral("Old name"));

			settings.setDeviceName(name);
			QCOMPARE(groupStore()->contains(QStringLiteral("deviceName")), stored);
			QCOMPARE(settings.getDeviceName(), result);
		}


		void storedEmptyDeviceName()
		{
			groupStore()->setValue(QStringLiteral("deviceName"), QString());
			const RemoteServiceSettings settings;
			QCOMPARE(settings.getDeviceName(), QString());
		}


		void escapeDeviceName_data()
		{
			QTest::addColumn<QString>("name");
			QTest::addColumn<QString>("escaped");

			QTest::newRow("short") << QStringLiteral("Phone") << QStringLiteral("Phone");
			QTest::newRow("40 characters with markup") << QStringLiteral("<b>Phone</b> & \"tablet\" of the family!!!")
													   << QStringLiteral("&lt;b&gt;Phone&lt;/b&gt; &amp; &quot;tablet&quot; of the fa");
			// Cut first, then escaped: an entity is never cut in half.
			QTest::newRow("ampersand at 33") << QString(32, QLatin1Char('a')) + QStringLiteral("&bcdef") << QString(32, QLatin1Char('a')) + QStringLiteral("&amp;");
			QTest::newRow("exactly 33") << QString(33, QLatin1Char('x')) << QString(33, QLatin1Char('x'));
		}


		void escapeDeviceName()
		{
			QFETCH(QString, name);
			QFETCH(QString, escaped);

			QCOMPARE(RemoteServiceSettings::escapeDeviceName(name), escaped);

			RemoteServiceSettings::RemoteInfo info;
			info.setName(name);
			QCOMPARE(info.getName(), name);
			QCOMPARE(info.getNameEscaped(), escaped);
		}


		void identityRoundTrip()
		{
			RemoteServiceSettings settings;
			settings.setKey(mPairs.value(QStringLiteral("A")).getKey());
			settings.setCertificate({certificate(QStringLiteral("B")), certificate(QStringLiteral("A"))});

			const RemoteServiceSettings other;
			QCOMPARE(other.getKey(), mPairs.value(QStringLiteral("A")).getKey());
			QCOMPARE(other.getCertificate(), QList<QSslCertificate>({certificate(QStringLiteral("B")), certificate(QStringLiteral("A"))}));
			QVERIFY(groupStore()->value(QStringLiteral("certificate")).toByteArray().startsWith("-----BEGIN CERTIFICATE-----"));
		}


		void getKey_data()
		{
			QTest::addColumn<QByteArray>("stored");
			QTest::addColumn<bool>("isNull");
			QTest::addColumn<QSsl::KeyAlgorithm>("algorithm");

			const QByteArray ecKey = runOpenSsl({QStringLiteral("ecparam"), QStringLiteral("-name"), QStringLiteral("prime256v1"), QStringLiteral("-genkey"), QStringLiteral("-noout")});
			const QByteArray pkcs8 = runOpenSsl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:1024")});
			QVERIFY(ecKey.contains("BEGIN EC PRIVATE KEY"));
			QVERIFY(pkcs8.contains("BEGIN PRIVATE KEY"));

			QTest::newRow("RSA") << mPairs.value(QStringLiteral("A")).getKey().toPem() << false << QSsl::Rsa;
			QTest::newRow("EC") << ecKey << false << QSsl::Ec;
			QTest::newRow("PKCS#8") << pkcs8 << true << QSsl::Opaque;
			QTest::newRow("RSA header, broken body") << QByteArray("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n") << true << QSsl::Opaque;
			QTest::newRow("empty") << QByteArray() << true << QSsl::Opaque;
		}


		void getKey()
		{
			QFETCH(QByteArray, stored);
			QFETCH(bool, isNull);
			QFETCH(QSsl::KeyAlgorithm, algorithm);

			groupStore()->setValue(QStringLiteral("key"), stored);
			const RemoteServiceSettings settings;
			const QSslKey key = settings.getKey();
			QCOMPARE(key.isNull(), isNull);
			if (!isNull)
			{
				QCOMPARE(key.algorithm(), algorithm);
				QCOMPARE(key.type(), QSsl::PrivateKey);
			}
		}


		void generateWithoutIdentity()
		{
			const RemoteServiceSettings settings;
			LogCapture capture;
			QVERIFY(settings.checkAndGenerateKey(cKeySize));
			QCOMPARE(capture.count(QStringLiteral("Generate local keypair...")), 1);

			const auto certificates = settings.getCertificate();
			QCOMPARE(certificates.size(), 1);
			QCOMPARE(certificates.constFirst().publicKey().length(), cKeySize);
			QVERIFY(isSignedBy(certificates.constFirst(), certificates.constFirst()));
			const QSslKey key = settings.getKey();
			QVERIFY(!key.isNull());
			QVERIFY(X509_check_private_key(toX509(certificates.constFirst()).data(), toEvpKey(key).get()) == 1);

			// A sound identity stays as it is.
			capture.clear();
			QVERIFY(settings.checkAndGenerateKey(cKeySize));
			QVERIFY(!capture.contains(QStringLiteral("Generate local keypair...")));
			QCOMPARE(settings.getCertificate(), certificates);
			QCOMPARE(settings.getKey(), key);
		}


		void renewExpired()
		{
			const KeyPair old = mPairs.value(QStringLiteral("A"));
			const QSslCertificate expired = createExpired(old.getKey());
			QVERIFY(!expired.isNull());
			QVERIFY(expired.expiryDate() < QDateTime::currentDateTime());

			RemoteServiceSettings settings;
			settings.setKey(old.getKey());
			settings.setCertificate({expired});

			QVERIFY(settings.checkAndGenerateKey(cKeySize));
			const auto certificates = settings.getCertificate();
			QCOMPARE(certificates.size(), 2);
			QCOMPARE(certificates.at(1), expired);

			// Peers that trusted the old certificate can follow the new one.
			const QSslCertificate renewed = certificates.constFirst();
			QCOMPARE(renewed.issuerInfo(QSslCertificate::CommonName), QStringList({QStringLiteral("expired")}));
			QVERIFY(isSignedBy(renewed, expired));
			QVERIFY(!isSignedBy(renewed, renewed));
			QVERIFY(settings.getKey() != old.getKey());
			QVERIFY(X509_check_private_key(toX509(renewed).data(), toEvpKey(settings.getKey()).get()) == 1);
		}


		void renewUnreadableKey()
		{
			// Without the old key the new certificate can only sign itself.
			groupStore()->setValue(QStringLiteral("key"), QByteArray("-----BEGIN PRIVATE KEY-----\n"));
			RemoteServiceSettings settings;
			settings.setCertificate({certificate(QStringLiteral("B"))});

			QVERIFY(settings.checkAndGenerateKey(cKeySize));
			const auto certificates = settings.getCertificate();
			QCOMPARE(certificates.size(), 2);
			QVERIFY(isSignedBy(certificates.constFirst(), certificates.constFirst()));
			QVERIFY(!settings.getKey().isNull());
		}


		void renewTooShortKey()
		{
			const KeyPair old = KeyPair::generate(2048, QByteArray(), QByteArray());
			QVERIFY(old.isValid());
			RemoteServiceSettings settings;
			settings.setKey(old.getKey());
			settings.setCertificate({old.getCertificate()});

			QVERIFY(settings.checkAndGenerateKey(2048));
			QCOMPARE(settings.getCertificate(), QList<QSslCertificate>({old.getCertificate()}));
			QCOMPARE(settings.getKey(), old.getKey());

			QVERIFY(settings.checkAndGenerateKey(3072));
			const auto certificates = settings.getCertificate();
			QCOMPARE(certificates.size(), 2);
			QCOMPARE(certificates.constFirst().publicKey().length(), 3072);
			QCOMPARE(settings.getKey().length(), 3072);
			QCOMPARE(certificates.at(1), old.getCertificate());
			QVERIFY(isSignedBy(certificates.constFirst(), old.getCertificate()));
		}


		void generationFailureKeepsIdentity()
		{
			const KeyPair old = mPairs.value(QStringLiteral("A"));
			const QSslCertificate expired = createExpired(old.getKey());
			RemoteServiceSettings settings;
			settings.setKey(old.getKey());
			settings.setCertificate({expired});
			const QByteArray before = mTemporarySettings->userFileContents();

			// OpenSSL refuses RSA keys this short.
			const LogCapture capture;
			QVERIFY(!settings.checkAndGenerateKey(256));
			QVERIFY(capture.contains(QStringLiteral("Cannot set parameters")));
			QCOMPARE(mTemporarySettings->userFileContents(), before);
			QCOMPARE(settings.getCertificate(), QList<QSslCertificate>({expired}));
			QCOMPARE(settings.getKey(), old.getKey());

			const RemoteServiceSettings empty;
			groupStore()->remove(QString());
			QVERIFY(!empty.checkAndGenerateKey(256));
			QVERIFY(empty.getKey().isNull());
			QVERIFY(empty.getCertificate().isEmpty());
		}


		void reconcile_data()
		{
			QTest::addColumn<QStringList>("stored");
			QTest::addColumn<QStringList>("trusted");
			// "symbol:name" of a kept record, "symbol:" of a new one.
			QTest::addColumn<QStringList>("expected");

			const auto list = [](std::initializer_list<const char*> pItems) {
					QStringList result;
					for (const char* item : pItems)
					{
						result << QString::fromLatin1(item);
					}
					return result;
				};

			QTest::newRow("first trust") << QStringList() << list({"A"}) << list({"A:"});
			QTest::newRow("keeps name and time, adds new") << list({"A:Phone A"}) << list({"A", "B"}) << list({"A:Phone A", "B:"});
			QTest::newRow("removing drops the record") << list({"A:Phone A", "B:Tablet"}) << list({"B"}) << list({"B:Tablet"});
			QTest::newRow("stored order kept") << list({"B:Tablet", "A:Phone A"}) << list({"A", "B"}) << list({"B:Tablet", "A:Phone A"});
			QTest::newRow("second record of a device dropped") << list({"A:first", "A:second"}) << list({"A"}) << list({"A:first"});
			QTest::newRow("untrusted record dropped") << list({"C:Gone", "A:Phone A"}) << list({"A"}) << list({"A:Phone A"});
			QTest::newRow("bad hex loses no other record") << list({"zz-not-hex:Broken", "A:Phone A", "B:Tablet"}) << list({"A", "B"}) << list({"A:Phone A", "B:Tablet"});
			QTest::newRow("nothing trusted") << list({"A:Phone A"}) << QStringList() << QStringList();
			QTest::newRow("duplicate certificates") << QStringList() << list({"A", "A"}) << list({"A:"});
			// A null certificate has no fingerprint to pair with.
			QTest::newRow("null certificate ignored") << list({"A:Phone A"}) << list({"A", "null"}) << list({"A:Phone A"});
		}


		void reconcile()
		{
			QFETCH(QStringList, stored);
			QFETCH(QStringList, trusted);
			QFETCH(QStringList, expected);

			storeRecords(stored);
			RemoteServiceSettings settings;
			QList<QSslCertificate> certificates;
			for (const auto& symbol : trusted)
			{
				certificates << certificate(symbol);
			}

			const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
			settings.setTrustedCertificates(certificates);
			const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

			const auto infos = settings.getRemoteInfos();
			QCOMPARE(infos.size(), expected.size());
			for (int i = 0; i < expected.size(); ++i)
			{
				const auto parts = expected.at(i).split(QLatin1Char(':'));
				const auto& info = infos.at(i);
				QCOMPARE(QString::fromLatin1(info.getFingerprint().toHex()), fingerprintText(parts.at(0)));
				QCOMPARE(info.getName(), parts.at(1));
				if (parts.at(1).isEmpty())
				{
					QVERIFY(info.getLastConnected() >= before && info.getLastConnected() <= after);
				}
				else
				{
					QCOMPARE(info.getLastConnected(), cStoredTime);
				}
			}

			auto trustedNow = settings.getTrustedCertificates();
			std::sort(trustedNow.begin(), trustedNow.end(), [](const auto& pLeft, const auto& pRight) {
					return pLeft.toDer() < pRight.toDer();
				});
			QList<QSslCertificate> expectedTrust;
			for (const auto& symbol : trusted)
			{
				if (symbol != QLatin1String("null") && !expectedTrust.contains(certificate(symbol)))
				{
					expectedTrust << certificate(symbol);
				}
			}
			std::sort(expectedTrust.begin(), expectedTrust.end(), [](const auto& pLeft, const auto& pRight) {
					return pLeft.toDer() < pRight.toDer();
				});
			QCOMPARE(trustedNow, expectedTrust);
		}


		void storedForm()
		{
			RemoteServiceSettings settings;
			QStringList emitted;
			connect(&settings, &RemoteServiceSettings::fireTrustedCertificatesChanged, this, [&emitted] {
					emitted << QStringLiteral("certificates");
				});
			connect(&settings, &RemoteServiceSettings::fireTrustedRemoteInfosChanged, this, [&emitted] {
					emitted << QStringLiteral("records");
				});

			settings.addTrustedCertificate(certificate(QStringLiteral("A")));
			QCOMPARE(emitted, QStringList({QStringLiteral("records"), QStringLiteral("certificates")}));

			auto info = settings.getRemoteInfo(certificate(QStringLiteral("A")));
			info.setName(QStringLiteral("Phone \"A\""));
			info.setLastConnected(cStoredTime);
			QVERIFY(settings.updateRemoteInfo(info));

			// Compact JSON, members in alphabetical order, lower-case hex, ISO time with milliseconds.
			const QByteArray expected = QByteArrayLiteral("[{\"fingerprint\":\"") + fingerprintText(QStringLiteral("A")).toLatin1()
					+ QByteArrayLiteral("\",\"lastConnected\":\"") + cStoredTime.toString(Qt::ISODateWithMs).toLatin1()
					+ QByteArrayLiteral("\",\"name\":\"Phone \\\"A\\\"\"}]");
			QCOMPARE(groupStore()->value(QStringLiteral("trustedRemoteInfo")).toByteArray(), expected);
			QVERIFY(cStoredTime.toString(Qt::ISODateWithMs).endsWith(QLatin1String(".123")));
			QCOMPARE(groupStore()->value(QStringLiteral("trustedCAs")).toByteArray(), certificate(QStringLiteral("A")).toPem());
		}


		void readRecords_data()
		{
			QTest::addColumn<QByteArray>("json");
			QTest::addColumn<int>("count");
			QTest::addColumn<QByteArray>("fingerprint");
			QTest::addColumn<QString>("name");
			QTest::addColumn<bool>("validTime");

			QTest::newRow("unparsable") << QByteArray("[{\"fingerprint\":") << 0 << QByteArray() << QString() << false;
			QTest::newRow("object instead of array") << QByteArray("{\"fingerprint\":\"00\"}") << 0 << QByteArray() << QString() << false;
			QTest::newRow("missing members") << QByteArray("[{}]") << 1 << QByteArray() << QString() << false;
			QTest::newRow("entry not an object") << QByteArray("[42]") << 1 << QByteArray() << QString() << false;
			QTest::newRow("bad hex") << QByteArray("[{\"fingerprint\":\"0g1x\",\"name\":\"n\"}]") << 1 << QByteArray::fromHex("0g1x") << QStringLiteral("n") << false;
			QTest::newRow("bad time") << QByteArray("[{\"fingerprint\":\"ab\",\"lastConnected\":\"yesterday\"}]") << 1 << QByteArray::fromHex("ab") << QString() << false;
			QTest::newRow("complete") << QByteArray("[{\"fingerprint\":\"ab\",\"lastConnected\":\"2024-05-01T10:00:00.123\",\"name\":\"n\"}]") << 1 << QByteArray::fromHex("ab") << QStringLiteral("n") << true;
		}


		void readRecords()
		{
			QFETCH(QByteArray, json);
			QFETCH(int, count);
			QFETCH(QByteArray, fingerprint);
			QFETCH(QString, name);
			QFETCH(bool, validTime);

			groupStore()->setValue(QStringLiteral("trustedRemoteInfo"), json);
			RemoteServiceSettings settings;
			const auto infos = settings.getRemoteInfos();
			QCOMPARE(infos.size(), count);
			if (count > 0)
			{
				QCOMPARE(infos.constFirst().getFingerprint(), fingerprint);
				QCOMPARE(infos.constFirst().getName(), name);
				QCOMPARE(infos.constFirst().getLastConnected().isValid(), validTime);
			}

			// The next write replaces whatever was there.
			settings.setTrustedCertificates(QList<QSslCertificate>({certificate(QStringLiteral("A"))}));
			QCOMPARE(settings.getRemoteInfos().size(), 1);
			QCOMPARE(settings.getRemoteInfos().constFirst().getFingerprint(), RemoteServiceSettings::generateFingerprint(certificate(QStringLiteral("A"))));
		}


		void updateRemoteInfo_data()
		{
			QTest::addColumn<QString>("symbol");
			QTest::addColumn<bool>("updated");

			QTest::newRow("known") << QStringLiteral("B") << true;
			QTest::newRow("empty fingerprint") << QString() << false;
			QTest::newRow("unknown fingerprint") << QStringLiteral("C") << false;
		}


		void updateRemoteInfo()
		{
			QFETCH(QString, symbol);
			QFETCH(bool, updated);

			storeRecords({QStringLiteral("A:Phone A"), QStringLiteral("B:Tablet")});
			RemoteServiceSettings settings;
			const QByteArray before = groupStore()->value(QStringLiteral("trustedRemoteInfo")).toByteArray();
			QSignalSpy spy(&settings, &RemoteServiceSettings::fireTrustedRemoteInfosChanged);

			auto info = symbol.isEmpty() ? RemoteServiceSettings::RemoteInfo() : settings.getRemoteInfo(certificate(symbol));
			if (symbol == QLatin1String("C"))
			{
				QVERIFY(info.getFingerprint().isEmpty());
				storeRecords({QStringLiteral("C:Other")});
				info = settings.getRemoteInfo(certificate(symbol));
				groupStore()->setValue(QStringLiteral("trustedRemoteInfo"), before);
			}
			const QDateTime now = QDateTime::currentDateTime();
			info.setName(QStringLiteral("Renamed"));
			info.setLastConnected(now);

			QCOMPARE(settings.updateRemoteInfo(info), updated);
			QCOMPARE(spy.count(), updated ? 1 : 0);
			if (!updated)
			{
				QCOMPARE(groupStore()->value(QStringLiteral("trustedRemoteInfo")).toByteArray(), before);
				return;
			}

			const auto infos = settings.getRemoteInfos();
			QCOMPARE(infos.size(), 2);
			QCOMPARE(infos.at(0).getName(), QStringLiteral("Phone A"));
			QCOMPARE(infos.at(1).getName(), QStringLiteral("Renamed"));
			QCOMPARE(infos.at(1).getLastConnected(), now);
		}


		void removeByFingerprint()
		{
			RemoteServiceSettings settings;
			settings.setTrustedCertificates(QList<QSslCertificate>({certificate(QStringLiteral("A")), certificate(QStringLiteral("B"))}));
			QSignalSpy spy(&settings, &RemoteServiceSettings::fireTrustedCertificatesChanged);

			settings.removeTrustedCertificate(RemoteServiceSettings::generateFingerprint(certificate(QStringLiteral("C"))));
			settings.removeTrustedCertificate(QByteArray());
			QCOMPARE(spy.count(), 0);
			QCOMPARE(settings.getTrustedCertificates().size(), 2);

			settings.removeTrustedCertificate(RemoteServiceSettings::generateFingerprint(certificate(QStringLiteral("A"))));
			QCOMPARE(spy.count(), 1);
			QCOMPARE(settings.getTrustedCertificates(), QList<QSslCertificate>({certificate(QStringLiteral("B"))}));
			QCOMPARE(settings.getRemoteInfos().size(), 1);
			QCOMPARE(settings.getRemoteInfo(certificate(QStringLiteral("A"))).getFingerprint(), QByteArray());
			QVERIFY(!settings.getRemoteInfo(certificate(QStringLiteral("B"))).getFingerprint().isEmpty());
			QVERIFY(settings.getRemoteInfo(QSslCertificate()).getFingerprint().isEmpty());
			QVERIFY(RemoteServiceSettings::generateFingerprint(QSslCertificate()).isEmpty());
			QCOMPARE(RemoteServiceSettings::generateFingerprint(certificate(QStringLiteral("B"))).size(), 32);
		}


		void migrate_data()
		{
			QTest::addColumn<bool>("withTrustedCAs");

			QTest::newRow("old list only") << false;
			// Both lists: neither may be lost.
			QTest::newRow("beside trustedCAs") << true;
		}


		void migrate()
		{
			QFETCH(bool, withTrustedCAs);

			{
				auto store = groupStore();
				store->setValue(QStringLiteral("serverName"), QStringLiteral("Old server"));
				if (withTrustedCAs)
				{
					store->setValue(QStringLiteral("trustedCAs"), certificate(QStringLiteral("C")).toPem());
				}
				store->beginWriteArray(QStringLiteral("trustedCertificates"));
				const QList<QByteArray> entries = {certificate(QStringLiteral("A")).toPem(), certificate(QStringLiteral("B")).toPem(),
												   certificate(QStringLiteral("A")).toPem(), QByteArray("not a certificate")};
				for (int i = 0; i < entries.size(); ++i)
				{
					store->setArrayIndex(i);
					store->setValue(QStringLiteral("certificate"), entries.at(i));
				}
				store->endArray();
				store->sync();
			}

			const RemoteServiceSettings settings;
			auto store = groupStore();
			QVERIFY(!store->contains(QStringLiteral("serverName")));
			QVERIFY(!store->childGroups().contains(QStringLiteral("trustedCertificates")));
			QVERIFY(!mTemporarySettings->userFileContents().contains("trustedCertificates"));

			const auto trusted = settings.getTrustedCertificates();
			QCOMPARE(trusted.size(), withTrustedCAs ? 3 : 2);
			QVERIFY(trusted.contains(certificate(QStringLiteral("A"))));
			QVERIFY(trusted.contains(certificate(QStringLiteral("B"))));
			QCOMPARE(trusted.contains(certificate(QStringLiteral("C"))), withTrustedCAs);

			const auto infos = settings.getRemoteInfos();
			QCOMPARE(infos.size(), trusted.size());
			for (const auto& info : infos)
			{
				QCOMPARE(info.getFingerprint().size(), 32);
			}
		}


};

KENDRAWELL_TEST_MAIN(test_RemoteServiceSettings)
#include "test_RemoteServiceSettings.moc"
