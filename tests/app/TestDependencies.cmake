# The app folder's tests cover the shell and the modules above it.
zelk_link_tests(${exe} app_passwords)
zelk_link_tests(${exe} app_exchange)
