#!/usr/bin/env python3
"""The remote program's feedback page in headless Chromium, served from 127.0.0.1 by a
stand-in that also plays the feedback endpoint.

    feedback_page_browser_test.py <feedback_page_writer> [screenshot folder]

Run inside a private network namespace (tests/common/in_private_network.sh), so that the
browser can reach nothing but loopback."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

WRITER = None
SHOTS = None
EVENT_ID = "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3"
ENDPOINT = "/api/0/projects/korvalis/orvnremote/user-feedback/"


class Stand_in(BaseHTTPRequestHandler):
    page = b""
    requests = []
    reply = (200, "application/json", b"{}")

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        if self.path != "/page.html":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(Stand_in.page)))
        self.end_headers()
        self.wfile.write(Stand_in.page)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        Stand_in.requests.append({"path": self.path, "authorization": self.headers.get("Authorization"), "body": body})
        status, content_type, data = Stand_in.reply
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Feedback_page_in_chromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), Stand_in)
        cls.port = cls.server.server_address[1]
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.folder = tempfile.TemporaryDirectory()
        cls.dsn = "http://PUBKEY@127.0.0.1:%d/42" % cls.port
        page = os.path.join(cls.folder.name, "UserFeedBackDialog_%s.html" % EVENT_ID)
        subprocess.run([WRITER, page, EVENT_ID, cls.dsn, "<b>\"x'&</b>", ""], check=True)
        with open(page, "rb") as file:
            Stand_in.page = file.read()

        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--disable-default-apps",
                         "--window-size=900,1000", "--user-data-dir=" + os.path.join(cls.folder.name, "profile")):
            options.add_argument(argument)
        options.binary_location = "/usr/bin/chromium"
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        cls.folder.cleanup()

    def open_and_send(self, reply, comments="It stopped."):
        Stand_in.requests = []
        Stand_in.reply = reply
        self.browser.get("http://127.0.0.1:%d/page.html" % self.port)
        self.browser.find_element(By.ID, "email").send_keys("ann@example.org")
        self.browser.find_element(By.ID, "comments").send_keys(comments)
        self.browser.find_element(By.ID, "send").click()
        WebDriverWait(self.browser, 20).until(
            expected_conditions.text_to_be_present_in_element_attribute((By.ID, "alert"), "class", "shown"))
        # The alert unfolds from no height, and until it has some its text counts as hidden.
        return WebDriverWait(self.browser, 20).until(lambda browser: browser.find_element(By.ID, "alert_text").text)

    def shot(self, name):
        if SHOTS:
            self.browser.save_screenshot(os.path.join(SHOTS, name))

    def test_the_page_shows_its_values_escaped_and_names_the_program(self):
        self.browser.get("http://127.0.0.1:%d/page.html" % self.port)
        self.assertEqual(self.browser.title, "Send crash report")
        self.assertEqual(self.browser.find_element(By.ID, "name").get_attribute("value"), "<b>\"x'&</b>")
        self.assertEqual(self.browser.find_element(By.ID, "event_id").get_attribute("value"), EVENT_ID)
        self.assertIn("ORVNRemote or another plugin just crashed.", self.browser.find_element(By.TAG_NAME, "h2").text)
        self.assertEqual(self.browser.find_elements(By.TAG_NAME, "b"), [])
        self.shot("page.png")

    def test_send_report_posts_the_fields_in_page_order_with_the_dsn_and_shows_the_thanks(self):
        text = self.open_and_send((200, "application/json", json.dumps({"issue": {"shortId": "ORVN-7"}}).encode()))
        self.assertEqual(text, "Thanks! Your issue has the ID ORVN-7. We'll take care of it ASAP. "
                               "You can update your feedback or close this window.")
        self.assertIn("alert-success", self.browser.find_element(By.ID, "alert").get_attribute("class"))
        self.assertEqual(len(Stand_in.requests), 1)
        request = Stand_in.requests[0]
        self.assertEqual(request["path"], ENDPOINT)
        self.assertEqual(request["authorization"], "DSN " + self.dsn)
        self.assertEqual(request["body"], "name=%3Cb%3E%22x'%26%3C%2Fb%3E&email=ann%40example.org"
                                          "&comments=It%20stopped.&event_id=" + EVENT_ID)
        self.shot("page_thanked.png")

    def test_a_field_error_marks_that_field_with_its_message(self):
        text = self.open_and_send((400, "application/json",
                                   json.dumps({"email": ["Enter a valid e-mail address."]}).encode()))
        self.assertEqual(text, "Please correct the errors below.")
        self.assertIn("alert-danger", self.browser.find_element(By.ID, "alert").get_attribute("class"))
        self.assertIn("is-invalid", self.browser.find_element(By.ID, "email").get_attribute("class"))
        self.assertEqual(self.browser.find_element(By.ID, "email_error").text, "Enter a valid e-mail address.")
        self.assertNotIn("is-invalid", self.browser.find_element(By.ID, "name").get_attribute("class"))
        self.assertFalse(self.browser.find_element(By.ID, "name_error").is_displayed())
        self.shot("page_field_error.png")

    def test_an_answer_that_is_not_json_shows_the_server_error_with_its_text(self):
        text = self.open_and_send((502, "text/plain", b"Bad Gateway"))
        self.assertEqual(text, "Server Error. Unexpected Response: Bad Gateway")
        self.assertIn("alert-danger", self.browser.find_element(By.ID, "alert").get_attribute("class"))


if __name__ == "__main__":
    WRITER = sys.argv[1]
    SHOTS = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("ORVN_SHOTS")
    unittest.main(argv=[sys.argv[0]], verbosity=2)
