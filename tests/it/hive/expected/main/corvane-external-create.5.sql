CREATE DATABASE IF NOT EXISTS `hive_external_sales`;

CREATE EXTERNAL TABLE `hive_external_sales`.`orders` (
  `id` BIGINT NULL  COMMENT "order id",
  `customer` STRING NULL  COMMENT "who \"ordered\"",
  `amount` DECIMAL(12, 2) NULL  COMMENT "",
  `created` DATETIME NULL  COMMENT "",
  `dt` STRING NULL  COMMENT "day"
) ENGINE=hive
COMMENT "orders table"
PROPERTIES (
  "database" = "sales",
  "resource" = "hive_external_resource",
  "table" = "orders"
);
