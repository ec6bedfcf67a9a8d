#pragma once

#include <QString>

// The addresses behind the Help menu: pages of the product's web site and the support mail.
namespace HelpLinks
{
inline const QString ContentsPath = QStringLiteral("help/index.html?working_with_passwords.htm");
inline const QString ForumPath = QStringLiteral("forum/");
inline const QString NewsletterPath = QStringLiteral("blog-and-news/newsletter");
inline const QString SupportAddress = QStringLiteral("support@zelk.invalid");

// The web site's address followed by the path.
QString SiteURL(const QString& path);
// A "mailto:" link to support whose subject names the product, its version and build.
QString SupportMailURL(const QString& version, const QString& build);
// The build of this program: the day its file was made (yyyyMMdd), "0" when unknown.
QString BuildNumber();
}
