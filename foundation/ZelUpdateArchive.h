#pragma once
// Update archives: zip files that carry a manifest listing the SHA-256 of every entry and an
// Ed25519 signature over that manifest. An archive is checked completely before anything of it
// is written, and unpacking never leaves its target folder.
#include <QByteArray>
#include <QString>

// The two entries the signing adds; they are never unpacked.
inline constexpr const char *ZelUpdateManifestName = "ZELUPDATE.MF";
inline constexpr const char *ZelUpdateSignatureName = "ZELUPDATE.SIG";

// Where an installation names the public key it trusts (base64 of the 32 key bytes).
inline constexpr const char *ZelUpdateKeySection = "Updates";
inline constexpr const char *ZelUpdateKeyName = "PublicKey";

// The release key's public half, the default of the setting above.
QString ZelBuiltInUpdateKey();

// The 32 key bytes of a base64 setting; an empty setting gives the built-in key.
// Raises TZelException when the text is no Ed25519 public key.
QByteArray ZelUpdatePublicKey(const QString &setting);

// The default bound of an update archive ("Updates"/"MaxArchiveSize" of the settings).
inline constexpr qint64 ZelDefaultMaxUpdateArchiveBytes = qint64(512) * 1024 * 1024;

// Checks the archive against the key; raises TZelException with the reason when it fails.
// Messages name the archive by shownName (default: its file name), since the file is often a
// temporary one of ours. A manifest written before sizes were listed bounds no entry: then each
// entry is bounded by the size the archive declares for it and by maxEntryBytes (the archive
// bound of the settings), and one declared larger is refused before it is inflated.
void ZelVerifyUpdateArchive(const QString &archive, const QByteArray &publicKey, const QString &shownName = {},
                            qint64 maxEntryBytes = ZelDefaultMaxUpdateArchiveBytes);

// Verifies the archive, then unpacks every entry but the manifest and the signature into the
// folder, overwriting. Nothing is written when the check fails. waitingImage names (relative to
// the folder) a program image that waits there for the replacer: when the archive holds it, the
// size and SHA-256 it lists for it are recorded first (ZelRecordWaitingImage), and only an image
// that matches the record is handed over.
void ZelUnpackUpdateArchive(const QString &archive, const QString &folder, const QByteArray &publicKey,
                            const QString &shownName = {},
                            qint64 maxEntryBytes = ZelDefaultMaxUpdateArchiveBytes,
                            const QString &waitingImage = {});

// Unpacks a zip of our own (a resource of the program) with the same path checks, unsigned.
void ZelUnzipAll(const QString &archive, const QString &folder);

// Adds (or replaces) the manifest and the signature; secretKey is the 64-byte Ed25519 secret key.
void ZelSignUpdateArchive(const QString &archive, const QByteArray &secretKey);

// A new key pair for the signing tool: {public 32 bytes, secret 64 bytes}.
std::pair<QByteArray, QByteArray> ZelNewUpdateKeyPair();
