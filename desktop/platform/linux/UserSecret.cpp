// AES-256-GCM under a per-user random key. The key file lives in the user's configuration
// folder, apart from the data folder that holds the protected session, and is refused when
// anyone but its owner could read or replace it.
//
// Protected form: "TSK1" | 12-byte nonce | ciphertext | 16-byte tag; the tag also covers the
// "TSK1" marker.

#include "platform/UserSecret.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::platform {

namespace {

constexpr char kMagic[4] = {'T', 'S', 'K', '1'};
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// getrandom may hand back fewer bytes than asked or be interrupted, so the loop moves on by what
// it got. On false the buffer may be partly filled and must not be used.
bool fillRandom(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::getrandom(out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A relative XDG_CONFIG_HOME is passed over, since the folder would then depend on the working
// directory. With only HOME=/home/u the result is /home/u/.config/TESK; an empty result makes
// userKey fail.
std::string configFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/TESK";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.config/TESK";
}

// The folder exists, is a real folder of this user, and nobody else may change it.
bool ensurePrivateFolder(const std::string& folder) {
    // Only one missing level above the folder is made: for /home/u/.config/TESK that is .config,
    // while /home/u must already exist.
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = folder.substr(0, slash);
        struct stat pst{};
        if (::stat(parent.c_str(), &pst) != 0 && ::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    // lstat does not follow a symbolic link, so a link standing in for the folder fails the
    // directory test.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // 022 is write permission for group and others: mode 0755 passes, 0775 does not. Reading may
    // stay open here because readKeyFile demands a closed mode on the key itself.
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) return false;
    return true;
}

// The checks run on the open descriptor, so the file that was checked is also the file that is
// read. A link as the last path part, a foreign owner, any group or other permission, or a size
// other than 32 bytes refuses the key.
bool readKeyFile(const std::string& path, unsigned char* key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeySize);
    std::size_t got = 0;
    while (ok && got < kKeySize) {
        const ssize_t n = ::read(fd, key + got, kKeySize - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, and a short key counts as no key.
        if (n <= 0)
            ok = false;
        else
            got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

// Writes a fresh key under a temporary name and links it into place, so two processes that
// start at once end up sharing whichever key came first.
bool createKeyFile(const std::string& folder, const std::string& path) {
    unsigned char key[kKeySize];
    if (!fillRandom(key, sizeof key)) return false;
    // mkostemp writes the real name over the X's, so tmpl is the path to link and unlink later. It
    // sits in the key's own folder because a hard link cannot cross file systems.
    std::string tmpl = folder + "/.session.key.XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t put = 0;
    while (ok && put < kKeySize) {
        const ssize_t n = ::write(fd, key + put, kKeySize - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            put += static_cast<std::size_t>(n);
    }
    // The bytes go to disk before the final name exists, so session.key does not appear ahead of
    // its content.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    std::memset(key, 0, sizeof key);
    // Unlike rename, link never replaces an existing file. EEXIST means another process came
    // first, which counts as success because userKey then reads that key.
    if (ok && ::link(tmpl.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    ::unlink(tmpl.c_str());
    return ok;
}

// Opening existing data passes create as false, since a new key could not decrypt it. After
// creation the key is read back from the file, so the process that lost the race gets the winner's
// key and not its own.
bool userKey(bool create, unsigned char* key) {
    const std::string folder = configFolder();
    if (folder.empty()) return false;
    const std::string path = folder + "/session.key";
    if (readKeyFile(path, key)) return true;
    if (!create || !ensurePrivateFolder(folder)) return false;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) return false; // a key that is there but refused stays refused
    return createKeyFile(folder, path) && readKeyFile(path, key);
}

// Frees the context on every return path; EVP_CIPHER_CTX_free accepts null, so a failed allocation
// needs no special case.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

// The whole protected form is built in one buffer with pointers to its parts: 10 bytes of text
// give 4 + 12 + 10 + 16 = 42 bytes. Any failed step yields nullopt, never a partial result.
std::optional<std::string> protectForCurrentUser(const std::string& plain, const std::string& description) {
    (void)description; // the Windows protection keeps a label; this form needs none
    unsigned char key[kKeySize];
    if (!userKey(true, key)) return std::nullopt;
    std::string out(sizeof kMagic + kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(bytes, kMagic, sizeof kMagic);
    unsigned char* nonce = bytes + sizeof kMagic;
    unsigned char* cipher = nonce + kNonceSize;
    // GCM breaks down when a nonce repeats under one key, and the key here is long-lived, so each
    // call draws a new nonce. The same text therefore gives different bytes each time.
    bool ok = fillRandom(nonce, kNonceSize);
    CipherContext c;
    int len = 0;
    // The order matters: cipher first, then nonce length, then key and nonce. The update with a
    // null output encrypts nothing and only feeds the marker into the tag.
    ok = ok && c.ctx != nullptr &&
         EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
         EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key, nonce) == 1 &&
         EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes, sizeof kMagic) == 1;
    // Empty text skips this step but still gets a tag, so its protected form is 32 bytes.
    if (ok && !plain.empty())
        ok = EVP_EncryptUpdate(c.ctx, cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size())) == 1;
    // The tag can be fetched only after the final call. GCM adds no padding, so the ciphertext is
    // as long as the text and the tag starts right behind it.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, cipher + plain.size(), &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                             cipher + plain.size()) == 1;
    std::memset(key, 0, sizeof key);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> unprotectForCurrentUser(const std::string& protectedBytes) {
    // This also keeps the subtraction for cipherSize from wrapping below zero; exactly 32 bytes is
    // valid and means empty text.
    if (protectedBytes.size() < sizeof kMagic + kNonceSize + kTagSize) return std::nullopt;
    if (std::memcmp(protectedBytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    unsigned char key[kKeySize];
    if (!userKey(false, key)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(protectedBytes.data());
    const unsigned char* nonce = bytes + sizeof kMagic;
    const unsigned char* cipher = nonce + kNonceSize;
    const std::size_t cipherSize = protectedBytes.size() - sizeof kMagic - kNonceSize - kTagSize;
    unsigned char tag[kTagSize];
    // Copied out because the control call takes a non-const pointer, while the input is const.
    std::memcpy(tag, cipher + cipherSize, kTagSize);
    std::string plain(cipherSize, '\0');
    CipherContext c;
    int len = 0;
    bool ok =
        c.ctx != nullptr && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, nonce) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes, sizeof kMagic) == 1;
    if (ok && cipherSize > 0)
        ok = EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                               static_cast<int>(cipherSize)) == 1;
    // The expected tag must be set before the final call, which does the comparison.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1;
    unsigned char finalBlock[16];
    // Fails when the key, nonce, marker, ciphertext or tag does not match. By then plain already
    // holds unverified bytes, so it may be returned only after this succeeds.
    ok = ok && EVP_DecryptFinal_ex(c.ctx, finalBlock, &len) == 1;
    std::memset(key, 0, sizeof key);
    if (!ok) return std::nullopt;
    return plain;
}

} // namespace tesk::platform
