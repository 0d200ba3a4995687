# Addresses a deployment fills in; empty by default. The help commands and the help overlay share them.
set(ORVN_MANUAL_URL "" CACHE STRING "Web address of the online user manual")
set(ORVN_FAQ_URL "" CACHE STRING "Web address of the online FAQ")
set(ORVN_CONTACT_URL "" CACHE STRING "Web address of the contact page (report a problem, contact support)")
set(ORVN_ARTICLES_URL "" CACHE STRING "Web address of the maker's articles")
set(ORVN_MESSAGING_URL "" CACHE STRING "Messaging link of the maker")
set(ORVN_SUPPORT_EMAIL "" CACHE STRING "Support e-mail address")
set(ORVN_SUPPORT_PHONE "" CACHE STRING "Support telephone number")
set(ORVN_CREDIT_LINE "" CACHE STRING "Credit line under the help overlay's text")
