/*
 * Runs FTP, FTP over explicit TLS and SFTP requests through libcurl and builds the client's file
 * and folder operations on them. An operation checks its path, fills a TFtpRequest and hands it to
 * TFtpClient::perform, which passes it to the transport and repeats it once if the connection was
 * lost. The transport turns the request into curl options, blocks in curl_easy_perform, and sorts
 * the outcome into the flags of a TFtpResult. Callbacks collect data, replies and key details in a
 * Context made for that one request. One curl handle is kept between requests so that the login
 * can be reused, and the last error and certificate outcome stay in the client.
 */
#include "projects/ftpclient.h"

#include "projects/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

#include <poll.h>

namespace tessellon {

namespace {

// A listing larger than this is refused: a hostile server must not exhaust memory.
constexpr qsizetype MaxListingBytes = 256 * 1024 * 1024;

void initCurlOnce()
{
    // curl_global_init changes process-wide state, so transports made on several threads at the
    // same time must not each run it; call_once makes the later ones wait until the first has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray encodedPath(const QString &absolutePath, bool sftp)
{
    // Each segment percent-encoded. FTP: a leading "/" after the authority's "/" makes the
    // path absolute on the server rather than relative to the login folder; SFTP paths after
    // the authority are absolute already.
    QByteArray out = sftp ? QByteArray() : QByteArray("/");
    // The split keeps the empty part before a leading slash, so "/a b/c" gives "", "a b" and "c".
    // The result is "//a%20b/c" for FTP and "/a%20b/c" for SFTP. Encoding the path as a whole
    // would turn the separators into %2F.
    const QStringList parts = absolutePath.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += QUrl::toPercentEncoding(parts.at(i));
    }
    return out;
}

// The certificate of the TLS handshake under way on this thread. libcurl runs the handshake
// inside curl_easy_perform on the calling thread, so the verify callback finds its request's
// record here.
thread_local TFtpCertificate *t_certificate = nullptr;

QString nameText(X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return QString();
    // With ESC_MSB left on, bytes above 127 would be printed as backslash escapes; without it they
    // arrive as they are and can be read as UTF-8 below.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    // The pointer refers to memory owned by the BIO, so the text has to be copied into the QString
    // before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    const QString text = QString::fromUtf8(data, qsizetype(size));
    BIO_free(bio);
    return text;
}

// Records the server's own certificate (depth 0) and why it failed, if it did; the verdict
// itself stays OpenSSL's.
int recordCertificate(int ok, X509_STORE_CTX *store)
{
    // The record is null outside perform. OpenSSL calls this for each certificate of the chain,
    // and those above depth 0 pass through with their verdict unchanged.
    TFtpCertificate *record = t_certificate;
    if (!record || X509_STORE_CTX_get_error_depth(store) != 0)
        return ok;
    X509 *cert = X509_STORE_CTX_get_current_cert(store);
    // The callback can run several times for the same certificate, and again for the TLS session
    // of a data connection. The first complete record is kept.
    if (cert && !record->isValid()) {
        unsigned char *der = nullptr;
        // With a null pointer passed in, i2d_X509_PUBKEY allocates the buffer, which is freed
        // below. The hash covers the encoded public key and not the whole certificate, because
        // that is what CURLOPT_PINNEDPUBLICKEY compares; a certificate renewed with the same key
        // therefore still matches a stored keyPin.
        const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
        if (length > 0) {
            const QByteArray hash = QCryptographicHash::hash(
                QByteArray(reinterpret_cast<const char *>(der), length),
                QCryptographicHash::Sha256);
            record->keyPin = QStringLiteral("sha256//") + QString::fromLatin1(hash.toBase64());
            record->fingerprint = QString::fromLatin1(hash.toHex(':')).toUpper();
            record->subject = nameText(X509_get_subject_name(cert));
            record->issuer = nameText(X509_get_issuer_name(cert));
        }
        OPENSSL_free(der);
    }
    // The first problem is the one reported; later errors for the same certificate do not replace
    // it.
    if (!ok && record->problem.isEmpty())
        record->problem =
            QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
    return ok;
}

// Called by libcurl when it has prepared the TLS context. Just the callback is replaced: the
// verify mode is read back and set again, so whether a failed check ends the handshake still
// follows the CURLOPT_SSL_VERIFYPEER setting.
CURLcode onSslContext(CURL *, void *context, void *)
{
    auto *ctx = static_cast<SSL_CTX *>(context);
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), &recordCertificate);
    return CURLE_OK;
}

// libcurl's own remarks, as the status lines a user follows: connecting (the control and the
// data connection), the TLS session, and what went wrong. Its bookkeeping is left out.
QString connectionEvent(const QString &text)
{
    // The trailing dots are dropped: "Trying host:21..." becomes "Connecting... host:21".
    static const QRegularExpression trying(QStringLiteral("^Trying (.+?)\\.*$"));
    static const QRegularExpression data(
        QStringLiteral("^Connecting to .* port (\\d+)$"));
    static const QRegularExpression failure(
        QStringLiteral("fail|error|refused|reset|timed out|denied|closed|lost|died|"
                       "certificate|SSL connection using"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = trying.match(text); m.hasMatch())
        return QStringLiteral("Connecting... %1").arg(m.captured(1));
    if (const auto m = data.match(text); m.hasMatch())
        return QStringLiteral("[Data socket] Connecting... port %1").arg(m.captured(1));
    // Handshake trace lines such as "TLSv1.3 (IN), TLS handshake, Certificate" would match the
    // word "certificate", so lines beginning with "TLSv" are kept out.
    if (failure.match(text).hasMatch() && !text.startsWith(QLatin1String("TLSv")))
        return text;
    // An empty result tells onDebug to drop the line.
    return QString();
}

// Owns one curl handle, made by the first perform and kept until disconnect. libcurl stores open
// connections in the handle, so successive requests can share a login. A curl handle must not be
// used by two threads at once, and there is no lock here, so callers have to take turns.
class TCurlFtpTransport final : public IFtpTransport
{
public:
    explicit TCurlFtpTransport(const TFtpSettings &settings) : m_settings(settings)
    {
        initCurlOnce();
    }
    ~TCurlFtpTransport() override { disconnect(); }

    // Cleaning up the handle also closes its cached connections. The null pointer makes a second
    // call harmless and lets the next perform start again with a new handle.
    void disconnect() override
    {
        if (m_curl) {
            curl_easy_cleanup(m_curl);
            m_curl = nullptr;
        }
    }

    TFtpResult perform(const TFtpRequest &request, const TFtpObserver &observer) override;

private:
    // State of one perform call, handed to the callbacks as their user pointer. Because each
    // attempt builds a new one, a repeated upload starts again at sourcePos 0.
    struct Context
    {
        const TFtpObserver *observer;
        QByteArray *sink;
        // Set for uploads and null otherwise; onProgress uses this to choose between the upload
        // and the download counters.
        const QByteArray *source;
        qsizetype sourcePos = 0;
        // Tells perform that onWrite ended the transfer on purpose, since libcurl itself just
        // reports a write error.
        bool overflow = false;
        QString lastReply;
        int lastReplyCode = 0;
        // SFTP: the host key known_hosts does not know, or that no longer matches it.
        TFtpCertificate hostKey;
        bool hostKeyChanged = false;
    };

    // SFTP host keys against known_hosts: a known key passes, an unknown one is recorded
    // (the user may accept it) and a changed one is refused.
    static int onHostKey(CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch match,
                         void *user)
    {
        auto *c = static_cast<Context *>(user);
        if (match == CURLKHMATCH_OK)
            return CURLKHSTAT_FINE;
        // Nothing is recorded in hostKey for a changed key, so perform reports it as changed and
        // not as an unknown key that could be accepted.
        if (match == CURLKHMATCH_MISMATCH) {
            c->hostKeyChanged = true;
            return CURLKHSTAT_REJECT;
        }
        // libcurl gives either raw key bytes with their length, or a length of 0 and a
        // zero-terminated base64 string. Both are brought to raw bytes so that the hash is the
        // same.
        const QByteArray key = found->len
            ? QByteArray(found->key, qsizetype(found->len))
            : QByteArray::fromBase64(QByteArray(found->key));
        const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        QString b64 = QString::fromLatin1(hash.toBase64());
        c->hostKey.hostKey = true;
        c->hostKey.keyPin = QStringLiteral("sha256//") + b64;
        // The displayed fingerprint drops the base64 padding, as OpenSSH prints it, while keyPin
        // above keeps it.
        while (b64.endsWith(QLatin1Char('=')))
            b64.chop(1);
        c->hostKey.fingerprint = QStringLiteral("SHA256:") + b64;
        c->hostKey.subject = hostKeyType(found->keytype);
        c->hostKey.problem = QStringLiteral("the host key is not in known_hosts");
        // Rejecting ends this attempt even for a key the user may accept. perform then returns the
        // recorded details, and a later connection can succeed with keyPin set as the pinned key.
        return CURLKHSTAT_REJECT;
    }

    static QString hostKeyType(curl_khtype type)
    {
        switch (type) {
        case CURLKHTYPE_RSA1:
        case CURLKHTYPE_RSA: return QStringLiteral("RSA host key");
        case CURLKHTYPE_DSS: return QStringLiteral("DSA host key");
        case CURLKHTYPE_ECDSA: return QStringLiteral("ECDSA host key");
        case CURLKHTYPE_ED25519: return QStringLiteral("ED25519 host key");
        default: return QStringLiteral("host key");
        }
    }

    // libcurl copies the strings it is given.
    void setSshOptions(CURL *curl, Context *context);
    void setFtpOptions(CURL *curl);

    static size_t onWrite(char *data, size_t size, size_t count, void *user)
    {
        auto *c = static_cast<Context *>(user);
        const size_t n = size * count;
        // The limit is checked before appending, so the sink never grows past it. Returning fewer
        // bytes than were offered makes libcurl stop the transfer. File downloads use this sink
        // too and are held to the same limit.
        if (c->sink->size() + qsizetype(n) > MaxListingBytes) {
            c->overflow = true;
            return 0;
        }
        c->sink->append(data, qsizetype(n));
        return n;
    }

    static size_t onRead(char *buffer, size_t size, size_t count, void *user)
    {
        auto *c = static_cast<Context *>(user);
        // Hands out at most what is left of the content. With 10 bytes left and room for 16 it
        // copies 10, and the next call returns 0, which libcurl takes as the end of the upload.
        const qsizetype n = qMin(qsizetype(size * count), c->source->size() - c->sourcePos);
        memcpy(buffer, c->source->constData() + c->sourcePos, size_t(n));
        c->sourcePos += n;
        return size_t(n);
    }

    static int onProgress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow)
    {
        auto *c = static_cast<Context *>(user);
        if (!c->observer->progress)
            return 0;
        const bool upload = c->source != nullptr;
        const bool go = upload ? c->observer->progress(ulTotal, ulNow)
                               : c->observer->progress(dlTotal, dlNow);
        // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which perform
        // reports as aborted. This is how an observer cancels a transfer.
        return go ? 0 : 1;
    }

    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        auto *c = static_cast<Context *>(user);
        // Transferred data also passes through this callback; leaving it out keeps file contents
        // out of the status lines.
        if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN && type != CURLINFO_TEXT)
            return 0;
        const QString text = QString::fromUtf8(data, qsizetype(size));
        for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty())
                continue;
            QString shown;
            if (type == CURLINFO_HEADER_OUT) {
                // The password is masked before the line reaches the observer. The space in the
                // prefix keeps other commands, such as PASV, readable.
                if (line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
                    line = QStringLiteral("PASS ********");
                shown = QStringLiteral("Command: %1").arg(line);
            } else if (type == CURLINFO_HEADER_IN) {
                shown = QStringLiteral("Response: %1").arg(line);
                // Replies are remembered even when no status observer is set, because perform
                // needs them for its error text and reply code.
                c->lastReply = line;
                // Inner lines of a multi-line reply may start with text; they leave the code
                // alone. "550 No such file" gives 550.
                if (line.size() >= 3 && line.at(0).isDigit())
                    c->lastReplyCode = QStringView(line).left(3).toInt();
            } else {
                shown = connectionEvent(line.trimmed());
                if (shown.isEmpty())
                    continue;
            }
            if (c->observer->status)
                c->observer->status(shown);
        }
        return 0;
    }

    TFtpSettings m_settings;
    CURL *m_curl = nullptr;
};

TFtpResult TCurlFtpTransport::perform(const TFtpRequest &request, const TFtpObserver &observer)
{
    TFtpResult result;
    if (!m_curl)
        m_curl = curl_easy_init();
    if (!m_curl) {
        result.error = QStringLiteral("Cannot make an FTP connection.");
        return result;
    }
    CURL *curl = m_curl;
    const bool sftp = m_settings.isSftp();
    // An idle FTP control connection has nothing to say: if its socket is readable the
    // server has hung up (usually after "421 timeout"), so this request starts a fresh
    // connection. (An SSH server may speak unasked; a dropped one is retried instead.)
    bool stale = false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (!sftp && curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK
        && socket != CURL_SOCKET_BAD) {
        // A timeout of 0 means poll only looks and does not wait. It reports a hang-up or a socket
        // error as well, although only POLLIN is asked for.
        pollfd p{socket, POLLIN, 0};
        stale = ::poll(&p, 1, 0) > 0;
    }
    // Options are set fresh for every request; the handle keeps its connection cache.
    curl_easy_reset(curl);

    QString host = m_settings.host;
    // An IPv6 address needs brackets in a URL; otherwise its colons could not be told from the one
    // before the port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString folder = request.folder.isEmpty() ? QStringLiteral("/") : request.folder;
    // The trailing slash makes libcurl treat the URL as a folder to list. Without it the last
    // segment would be taken for a file to fetch.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // International host names are converted to their ASCII form. toAce returns an empty result
    // for what it cannot convert, and the name is then used as UTF-8.
    const QByteArray ace = QUrl::toAce(host);
    QByteArray url = (sftp ? "sftp://" : "ftp://") + (ace.isEmpty() ? host.toUtf8() : ace)
        + ':' + QByteArray::number(m_settings.effectivePort());
    if (request.kind == TFtpRequest::Download || request.kind == TFtpRequest::Upload)
        url += encodedPath(folder + request.fileName, sftp);
    else
        url += encodedPath(folder, sftp);

    const QByteArray user = m_settings.user.isEmpty() ? QByteArray("anonymous")
                                                      : m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    QByteArray sink;
    Context context{&observer, &sink, nullptr, 0, false, QString(), 0, {}, false};
    if (request.kind == TFtpRequest::Upload)
        context.source = &request.upload;

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.connectTimeoutMs));
    // curl wants whole seconds here, so the time is rounded up: 1500 ms gives 2 and 1000 ms gives
    // 1. The minimum of 1 matters because 0 would turn the low-speed check off.
    const long stallSeconds = qMax(1L, long((m_settings.stallTimeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
    // Together with the next option: a transfer slower than 1 byte per second for stallSeconds
    // ends as a time-out. There is no limit on total time, so a long transfer that keeps moving is
    // not cut off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    if (request.freshConnection || stale)
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    if (sftp)
        setSshOptions(curl, &context);
    else
        setFtpOptions(curl);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TCurlFtpTransport::onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &context);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TCurlFtpTransport::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TCurlFtpTransport::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);

    curl_slist *quote = nullptr;
    // curl_slist_append copies each line. The list itself is not copied by CURLOPT_QUOTE, so it
    // may be freed only after curl_easy_perform.
    for (const QByteArray &line : request.commands)
        quote = curl_slist_append(quote, line.constData());
    if (quote)
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote);

    switch (request.kind) {
    case TFtpRequest::Commands:
        // With no body requested, libcurl runs the quote commands and transfers nothing.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case TFtpRequest::Listing:
        // SFTP lists a folder URL by itself (in "ls -l" form).
        if (!sftp)
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.listCommand.constData());
        break;
    case TFtpRequest::Download:
        break;
    case TFtpRequest::Upload:
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TCurlFtpTransport::onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &context);
        // Announces the size in advance, which also gives the progress callback its upload total.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.upload.size()));
        break;
    }

    TFtpCertificate certificate;
    // Set only around the call, since it points to a local variable. When a cached connection is
    // reused there may be no handshake, and the record then stays empty.
    t_certificate = &certificate;
    const CURLcode code = curl_easy_perform(curl);
    t_certificate = nullptr;
    curl_slist_free_all(quote);
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // The code from the last numbered reply line is preferred; libcurl's own value serves when no
    // such line was seen. TFtpClient::list relies on this code to decide whether to fall back to
    // LIST.
    result.replyCode = context.lastReplyCode ? context.lastReplyCode : int(reply);
    if (code == CURLE_OK) {
        result.ok = true;
        result.data = std::move(sink);
        return result;
    }
    // Sorts the curl codes by what the caller can do about them. A transportError makes
    // TFtpClient::perform try once more; a time-out, a stop or a key problem does not lead to a
    // retry by itself.
    switch (code) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        result.transportError = true;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        result.timedOut = true;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        result.aborted = true;
        break;
    case CURLE_SSH:
        result.transportError = true;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        if (sftp) {
            // A pinned host key that does not match, or a key known_hosts has otherwise.
            result.changedCertificate =
                context.hostKeyChanged || !m_settings.pinnedKey.isEmpty();
            certificate = context.hostKey;
        }
        // A certificate counts as acceptable by the user only when its details were recorded and
        // it is not a changed one. Otherwise there would be no key to show or to pin.
        result.untrustedCertificate = !result.changedCertificate && certificate.isValid();
        result.certificate = certificate;
        break;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        result.changedCertificate = true;
        break;
    default:
        break;
    }
    if (result.replyCode == 421) {
        // "Service not available, closing control connection": the connection is gone, so
        // this counts as a drop (one fresh try), not as a stalled server.
        result.transportError = true;
        result.timedOut = false;
    }
    // The order decides which explanation wins. Causes known from the flags come before the
    // server's last reply, and libcurl's own text is the last resort. The 421 case above has
    // already cleared timedOut, so the server's 421 line can be shown instead of the time-out
    // text.
    if (context.overflow)
        result.error = QStringLiteral("The server sent more data than a listing may hold.");
    else if (result.aborted)
        result.error = QStringLiteral("The transfer was stopped.");
    else if (result.timedOut)
        result.error = QStringLiteral("The server did not answer in time (%1 s).")
                           .arg(stallSeconds);
    else if (result.changedCertificate && sftp)
        result.error = QStringLiteral(
            "The server's host key has changed: it is not the key known for this server, so "
            "the connection was refused. If the server's key was replaced on purpose, remove "
            "the old key (the account's accepted key, or the line in known_hosts).");
    else if (result.changedCertificate)
        result.error = QStringLiteral(
            "The server's certificate has changed: its key is not the one accepted for this "
            "login, so the connection was refused. If the server's certificate was renewed "
            "on purpose, remove the accepted key from the account to be asked again.");
    else if (result.untrustedCertificate && sftp)
        result.error = QStringLiteral("The server's host key is not known (%1).")
                           .arg(certificate.problem);
    else if (result.untrustedCertificate)
        result.error = QStringLiteral("The server's certificate is not trusted (%1).")
                           .arg(certificate.problem.isEmpty()
                                    ? QString::fromUtf8(errorBuffer)
                                    : certificate.problem);
    else if (result.replyCode >= 400 && !context.lastReply.isEmpty())
        result.error = context.lastReply;
    else
        result.error = QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(code));
    return result;
}

void TCurlFtpTransport::setFtpOptions(CURL *curl)
{
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // One CWD goes straight to the full folder path, where libcurl's default would send a CWD for
    // each path segment.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(m_settings.stallTimeoutMs));
    // Active mode: the server connects back to us. The "-" lets libcurl use the address of the
    // control connection, and the accept time-out above limits the wait for the server.
    if (!m_settings.passive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    if (m_settings.security != TFtpSecurity::ExplicitTls)
        return;
    // Requires TLS for the control and the data connections. A server that refuses it makes the
    // request fail; there is no fallback to plain text.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    if (!m_settings.pinnedKey.isEmpty()) {
        // A certificate the user accepted: its key is pinned instead of the CA chain.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        // Expects the "sha256//" form that recordCertificate puts into keyPin. Another key ends
        // the request with CURLE_SSL_PINNEDPUBKEYNOTMATCH, which perform reports as a changed
        // certificate.
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY,
                         m_settings.pinnedKey.toUtf8().constData());
    }
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &onSslContext);
}

void TCurlFtpTransport::setSshOptions(CURL *curl, Context *context)
{
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "sftp");
    if (!m_settings.privateKeyFile.isEmpty()) {
        // Key login; the password, if any, unlocks the key.
        const QByteArray key = QFile::encodeName(m_settings.privateKeyFile);
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, key.constData());
        // The public key file is named only if it exists; otherwise libcurl derives the public key
        // from the private one.
        if (QFile::exists(m_settings.privateKeyFile + QStringLiteral(".pub")))
            curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, (key + ".pub").constData());
        curl_easy_setopt(curl, CURLOPT_KEYPASSWD, m_settings.password.toUtf8().constData());
    } else {
        // Keyboard-interactive is allowed next to plain password login because some servers ask
        // for the password only that way.
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                         long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    }
    if (!m_settings.pinnedKey.isEmpty()) {
        // A host key the user accepted: that key and no other.
        const QByteArray hash = m_settings.pinnedKey.toLatin1().mid(int(qstrlen("sha256//")));
        curl_easy_setopt(curl, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, hash.constData());
        // known_hosts and onHostKey are not set up for a pinned key. That is why perform takes a
        // failed verification with a pinned key as a changed key, without a record from the
        // callback.
        return;
    }
    // The user's known_hosts decides; without one every key is unknown (and asked about).
    const QString knownHosts = QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
    const QByteArray file = QFile::exists(knownHosts) ? QFile::encodeName(knownHosts)
                                                      : QByteArray("/dev/null");
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, file.constData());
    // Without this callback libcurl would refuse an unknown key by itself, but its fingerprint and
    // pin would not be recorded for the user.
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &TCurlFtpTransport::onHostKey);
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, context);
}

} // namespace

std::unique_ptr<IFtpTransport> makeCurlFtpTransport(const TFtpSettings &settings)
{
    return std::make_unique<TCurlFtpTransport>(settings);
}

TFtpClient::TFtpClient(const TFtpSettings &settings)
    : TFtpClient(settings, makeCurlFtpTransport(settings))
{
}

// Takes ownership of the transport; the other constructor comes here with the libcurl one.
TFtpClient::TFtpClient(const TFtpSettings &settings, std::unique_ptr<IFtpTransport> transport)
    : m_settings(settings), m_transport(std::move(transport))
{
}

TFtpClient::~TFtpClient() = default;

// Gives one leading slash if there is none and removes trailing ones: "a/b/" becomes "/a/b", and
// both "" and "//" become "/". Repeated slashes inside the path are left as they are.
QString TFtpClient::normalizePath(const QString &path)
{
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString TFtpClient::joinPath(const QString &folder, const QString &name)
{
    const QString f = normalizePath(folder);
    // The root already ends in a slash, so joining "/" and "x" must give "/x" and not "//x".
    return f == QLatin1String("/") ? f + name : f + QLatin1Char('/') + name;
}

QString TFtpClient::parentOf(const QString &path)
{
    const QString p = normalizePath(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // For "/a" the last slash is at 0 and the parent is the root; the root is its own parent.
    // "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

QString TFtpClient::nameOf(const QString &path)
{
    const QString p = normalizePath(path);
    // The root has no name, so "/" gives an empty string.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

bool TFtpClient::checked(const QString &path)
{
    QString problem = ftplisting::checkPath(path);
    if (problem.isEmpty()) {
        const QStringList parts = normalizePath(path).split(QLatin1Char('/'));
        // Whole segments are compared, so "/a/../b" is caught here while a name such as "..b" is
        // not.
        for (const QString &part : parts) {
            if (part == QLatin1String("..") || part == QLatin1String(".")) {
                problem = ftplisting::checkName(part);
                break;
            }
        }
    }
    if (problem.isEmpty())
        return true;
    // No request is sent for a refused path, so the outcome of the previous one is cleared here.
    // Otherwise an old time-out or certificate question would seem to belong to this error.
    m_lastError = problem;
    m_lastTimedOut = false;
    m_untrusted = TFtpCertificate();
    m_certificateChanged = false;
    return false;
}

bool TFtpClient::perform(TFtpRequest request, TFtpResult *result)
{
    *result = m_transport->perform(request, m_observer);
    if (!result->ok && result->transportError) {
        // The control connection dropped (server restart, idle time-out): one fresh try.
        if (m_observer.status)
            m_observer.status(QStringLiteral("Connection lost; connecting again..."));
        // The request was passed by value, so this flag does not reach the caller's copy, which
        // list may use again. The whole request is repeated, including its commands and an upload
        // from the first byte.
        request.freshConnection = true;
        *result = m_transport->perform(request, m_observer);
    }
    // These fields describe the final attempt only; a success clears the error and any certificate
    // left from an earlier request.
    m_lastError = result->ok ? QString() : result->error;
    m_lastTimedOut = result->timedOut;
    m_untrusted = result->untrustedCertificate ? result->certificate : TFtpCertificate();
    m_certificateChanged = result->changedCertificate;
    if (!result->ok)
        qCInfo(lcProjects) << "FTP request failed:" << result->error;
    return result->ok;
}

bool TFtpClient::list(const QString &folder, TFtpListing *listing)
{
    if (!checked(folder))
        return false;
    TFtpRequest request;
    request.kind = TFtpRequest::Listing;
    request.folder = normalizePath(folder);
    TFtpResult result;
    if (m_settings.isSftp()) {
        // The server's "ls -l" lines, read by the Unix listing parser.
        if (!perform(request, &result))
            return false;
        *listing = ftplisting::parse(result.data, false);
        return true;
    }
    // Zero means that this server has refused MLSD, and later listings go directly to LIST. A
    // success sets 1.
    if (m_mlsd != 0) {
        request.listCommand = "MLSD";
        // Ask for the Unix facts too (mode, owner, group); a server that does not know the
        // command or a fact ignores it, and the leading '*' lets a refusal pass.
        request.commands = {"*OPTS MLST type;size;modify;UNIX.mode;UNIX.owner;UNIX.group;"
                            "UNIX.uid;UNIX.gid;"};
        if (perform(request, &result)) {
            m_mlsd = 1;
            *listing = ftplisting::parse(result.data, true);
            return true;
        }
        // A server without machine listings answers 500-504; anything else is a real error.
        if (result.transportError || result.timedOut || result.aborted
            || result.replyCode < 500 || result.replyCode > 504 || m_mlsd == 1)
            return false;
        // Reached only for a reply from 500 to 504 while MLSD has not yet worked. Once it has
        // worked, such a reply is returned as an error of this request. A 550 for a missing folder
        // is likewise an error and does not switch to LIST.
        m_mlsd = 0;
    }
    request.listCommand = "LIST";
    // The OPTS line concerns machine listings only, so it is not sent along with LIST.
    request.commands.clear();
    if (!perform(request, &result))
        return false;
    *listing = ftplisting::parse(result.data, false);
    return true;
}

bool TFtpClient::retrieve(const QString &path, QByteArray *content)
{
    if (!checked(path))
        return false;
    TFtpRequest request;
    request.kind = TFtpRequest::Download;
    request.folder = parentOf(path);
    request.fileName = nameOf(path);
    TFtpResult result;
    if (!perform(request, &result))
        return false;
    *content = std::move(result.data);
    return true;
}

bool TFtpClient::store(const QString &path, const QByteArray &content)
{
    if (!checked(path))
        return false;
    TFtpRequest request;
    request.kind = TFtpRequest::Upload;
    request.folder = parentOf(path);
    request.fileName = nameOf(path);
    request.upload = content;
    TFtpResult result;
    return perform(request, &result);
}

// Runs the lines in order as quote commands of one request, so they share a connection. Paths are
// not checked here: the callers must have passed them through checked() and argument() first.
bool TFtpClient::commands(const QList<QByteArray> &lines)
{
    TFtpRequest request;
    request.kind = TFtpRequest::Commands;
    request.folder = QStringLiteral("/");
    request.commands = lines;
    // SFTP commands leave no trace of their own in libcurl's remarks: they are shown here.
    if (m_settings.isSftp() && m_observer.status) {
        for (const QByteArray &line : lines)
            m_observer.status(QStringLiteral("Command: %1").arg(QString::fromUtf8(line)));
    }
    TFtpResult result;
    return perform(request, &result);
}

QByteArray TFtpClient::argument(const QString &path) const
{
    const QByteArray p = normalizePath(path).toUtf8();
    if (!m_settings.isSftp())
        return p; // FTP takes the rest of the line as it stands
    // SFTP commands take quoted paths, with backslash escapes inside the quotes.
    QByteArray quoted = "\"";
    // A path /a"b is sent as "/a\"b". Working on UTF-8 bytes is fine because the quote and
    // backslash bytes never occur inside a multi-byte character.
    for (char c : p) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

bool TFtpClient::rename(const QString &fromPath, const QString &toPath)
{
    if (!checked(fromPath) || !checked(toPath))
        return false;
    if (m_settings.isSftp())
        return commands({"rename " + argument(fromPath) + ' ' + argument(toPath)});
    // RNTO must directly follow RNFR on the same connection, so both go into one request. If the
    // connection drops, the retry sends the pair again.
    return commands({"RNFR " + argument(fromPath), "RNTO " + argument(toPath)});
}

bool TFtpClient::removeFile(const QString &path)
{
    return checked(path)
        && commands({(m_settings.isSftp() ? "rm " : "DELE ") + argument(path)});
}

bool TFtpClient::makeFolder(const QString &path)
{
    return checked(path)
        && commands({(m_settings.isSftp() ? "mkdir " : "MKD ") + argument(path)});
}

bool TFtpClient::removeFolder(const QString &path)
{
    return checked(path)
        && commands({(m_settings.isSftp() ? "rmdir " : "RMD ") + argument(path)});
}

bool TFtpClient::chmod(const QString &path, int mode)
{
    if (!checked(path))
        return false;
    // Keeps the permission bits with setuid, setgid and sticky, drops file-type bits, and writes
    // octal with at least three digits: 0100644 gives "644", 04755 gives "4755" and 7 gives "007".
    const QByteArray digits = QByteArray::number(mode & 07777, 8).rightJustified(3, '0');
    return commands({(m_settings.isSftp() ? "chmod " : "SITE CHMOD ") + digits + ' '
                     + argument(path)});
}

void TFtpClient::disconnect()
{
    // Closes the connection but leaves the client usable: with the libcurl transport, the next
    // request makes a new handle and logs in again.
    m_transport->disconnect();
}

} // namespace tessellon
