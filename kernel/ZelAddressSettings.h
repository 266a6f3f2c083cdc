#pragma once
// The addresses of an installation are settings: the site, the update description, the user
// manual, the support mail and the messenger channel. What the program sets at its start is
// each one's default; a value in the settings file replaces it.
class QString;
class TZelAppKernel;
class TZelConfigFile;

// "Updates"/"SiteUpdates": where the update description is (an HTTP address or a file path).
// orva and orvaupd read the same one, so that what the check offered is what gets installed.
QString ZelSiteUpdatesSetting(const TZelConfigFile &config, const QString &byDefault);
// Takes every address the settings give: "Main"/"Site", "Main"/"Email", "Main"/"UserManual",
// "Main"/"TelegramChannel" and the update description above.
void ZelReadAddressSettings(const TZelConfigFile &config, TZelAppKernel &kernel);
