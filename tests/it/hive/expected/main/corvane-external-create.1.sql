CREATE DATABASE IF NOT EXISTS `hive_external_sales`;

CREATE EXTERNAL TABLE `hive_external_sales`.`events` (
  `id` INT NULL  COMMENT "",
  `kind` STRING NULL  COMMENT "event kind",
  `payload` STRING NULL  COMMENT "",
  `year` INT NULL  COMMENT "",
  `month` INT NULL  COMMENT ""
) ENGINE=hive
COMMENT ""
PROPERTIES (
  "database" = "sales",
  "resource" = "hive_external_resource",
  "table" = "events"
);
