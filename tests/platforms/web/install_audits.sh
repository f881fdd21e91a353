#!/bin/sh
# Installs the page's audits as package-lock.json pins them. That lock holds
# overrides that Debian 12's npm 9 cannot apply, so it is installed by the npm
# of installer/, which the system's npm installs from a lock file of its own:
# every package, npm included, is checked against a hash committed here.
set -e
cd "$(dirname "$0")"
(cd installer && npm ci --no-audit --no-fund)
installer/node_modules/.bin/npm ci --no-audit --no-fund
