CREATE DATABASE IF NOT EXISTS `hive_external_odd-db`;

CREATE EXTERNAL TABLE `hive_external_odd-db`.`select` (
  `k` INT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=hive
COMMENT "odd"
PROPERTIES (
  "database" = "odd-db",
  "resource" = "hive_external_resource",
  "table" = "select"
);
